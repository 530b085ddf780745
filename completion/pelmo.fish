# fish completion for pelmo: the command word after the program's name, or
# -h, --help and --version. The letters work in either case, so a word begun
# in lower case is completed in lower case.
function __pelmo_command_words
    set -l letters H A B D 2 E V
    set -l what 'the list of commands' 'add an alarm' \
        'the backup is next due 7 days from today' \
        'the defragmentation is next due 20 days from today' \
        'both of the above' 'show each alarm, E erases it' \
        'list both due dates and every alarm'
    if string match -qr '^[a-z]' -- (commandline -ct)
        set letters (string lower -- $letters)
    end
    for i in (seq (count $letters))
        printf '%s\t%s\n' $letters[$i] $what[$i]
    end
end

complete -c pelmo -f
complete -c pelmo -n __fish_is_first_arg -a '(__pelmo_command_words)'
complete -c pelmo -n __fish_is_first_arg -s h -l help -d 'print the usage'
complete -c pelmo -n __fish_is_first_arg -l version -d 'print the version'
