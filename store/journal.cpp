#include "store/journal.h"

#include <errno.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "store/file_errors.h"
#include "store/files.h"
#include "store/trusted_files.h"

namespace store {

namespace {

using console::Text;

// Magic, the old file's length, where the saved bytes start, their check;
// all as 8 hex digits, then the saved bytes.
constexpr std::string_view kMagic = "pelmo-journal-1\n";
constexpr std::size_t kNumberWidth = 8;
constexpr std::size_t kHeaderSize = kMagic.size() + 3 * kNumberWidth;
constexpr std::uint32_t kOwnerOnly = 0600;
// Far beyond any data file's 32,767 bytes.
constexpr std::size_t kLargestJournal = 1 << 20;

// FNV-1a over the header before it and the saved bytes: a journal cut short
// or torn does not pass.
std::uint32_t Check(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

std::string Hex(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(kNumberWidth, '0');
  for (std::size_t i = kNumberWidth; i-- > 0; value >>= 4) text[i] = kDigits[value & 15];
  return text;
}

bool ParseHex(std::string_view text, std::uint32_t* value) {
  *value = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    *value = *value << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

struct Saved {
  std::size_t old_length = 0;
  std::size_t from = 0;  // offset of the first byte the write changes
  Text bytes;            // the old bytes from there to the old end
};

Text Encode(const Saved& saved) {
  Text head = std::string(kMagic) + Hex(static_cast<std::uint32_t>(saved.old_length)) +
              Hex(static_cast<std::uint32_t>(saved.from));
  return head + Hex(Check(head + saved.bytes)) + saved.bytes;
}

bool Decode(const Text& journal, Saved* saved) {
  if (journal.size() < kHeaderSize || !journal.starts_with(kMagic)) return false;
  std::uint32_t length = 0;
  std::uint32_t from = 0;
  std::uint32_t check = 0;
  const std::string_view numbers = std::string_view(journal).substr(kMagic.size());
  if (!ParseHex(numbers.substr(0, kNumberWidth), &length) ||
      !ParseHex(numbers.substr(kNumberWidth, kNumberWidth), &from) ||
      !ParseHex(numbers.substr(2 * kNumberWidth, kNumberWidth), &check))
    return false;
  saved->bytes = journal.substr(kHeaderSize);
  if (from > length || saved->bytes.size() != length - from) return false;
  if (Check(journal.substr(0, kMagic.size() + 2 * kNumberWidth) + saved->bytes) != check)
    return false;
  saved->old_length = length;
  saved->from = from;
  return true;
}

// Writes all of bytes at offset. A write that makes no progress counts as a
// full disk.
int WriteAllAt(int handle, std::size_t offset, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t written = 0;
    if (int error = Files().WriteAt(handle, static_cast<std::int64_t>(offset + done),
                                    bytes.data() + done, bytes.size() - done, &written);
        error != 0)
      return error;
    if (written == 0) return ENOSPC;
    done += written;
  }
  return 0;
}

// The saved bytes back in place, the file cut to its old length, synced.
int PutBack(int handle, const Saved& saved) {
  int error = WriteAllAt(handle, saved.from, saved.bytes);
  if (error == 0) error = Files().Truncate(handle, static_cast<std::int64_t>(saved.old_length));
  if (error == 0) error = Files().Sync(handle);
  return error;
}

int ReadJournal(int directory, const std::string& name, Text* journal) {
  int handle = -1;
  if (int error = Files().Open(directory, name, platform::Access::kReadOnly, &handle); error != 0)
    return error;
  platform::FileStatus status;
  int error = Files().StatusOf(handle, &status);
  // Only the user's own journal is believed.
  if (error == 0 &&
      (status.kind != platform::FileKind::kRegular || status.owner != Files().UserId() ||
       static_cast<std::size_t>(status.size) > kLargestJournal))
    error = EACCES;
  if (error == 0) {
    journal->assign(static_cast<std::size_t>(status.size), '\0');
    std::size_t done = 0;
    while (error == 0 && done < journal->size()) {
      std::size_t got = 0;
      error = Files().ReadAt(handle, static_cast<std::int64_t>(done), journal->data() + done,
                             journal->size() - done, &got);
      if (got == 0) break;
      done += got;
    }
    journal->resize(done);
  }
  Files().Close(handle);
  return error;
}

// The journal made whole and durable before the file is touched.
int MakeJournal(int directory, const std::string& name, const Saved& saved) {
  int handle = -1;
  int error = Files().Create(directory, name, kOwnerOnly, &handle);
  if (error != 0) return error;
  error = WriteAllAt(handle, 0, Encode(saved));
  if (error == 0) error = Files().Sync(handle);
  if (const int closed = Files().Close(handle); error == 0) error = closed;
  if (error == 0) error = Files().SyncDirectory(directory);
  if (error != 0) Files().Remove(directory, name);
  return error;
}

// The journal gone for good.
int DropJournal(int directory, const std::string& name) {
  if (int error = Files().Remove(directory, name); error != 0) return error;
  return Files().SyncDirectory(directory);
}

}  // namespace

std::string JournalOf(const std::string& name) { return name + ".pelmo-journal"; }

bool JournalLeft(const ResolvedFile& file) {
  platform::FileStatus status;
  return Files().Status(file.at(), JournalOf(file.name), &status) == 0;
}

int RollBack(const ResolvedFile& file) {
  const std::string name = JournalOf(file.name);
  Text journal;
  if (int error = ReadJournal(file.at(), name, &journal); error != 0)
    return error == ENOENT ? 0 : error;
  Saved saved;
  if (Decode(journal, &saved)) {
    int handle = -1;
    if (int error = OpenResolved(Files(), file, platform::Access::kWriteOnly, &handle); error != 0)
      return error;
    const int error = PutBack(handle, saved);
    if (const int closed = Files().Close(handle); error != 0 || closed != 0)
      return error != 0 ? error : closed;
  }
  return DropJournal(file.at(), name);
}

int WriteInPlace(const ResolvedFile& file, int handle, const Text& old, const Text& content,
                 bool* made) {
  const auto differs = std::mismatch(old.begin(), old.end(), content.begin(), content.end());
  Saved saved;
  saved.old_length = old.size();
  saved.from = static_cast<std::size_t>(differs.first - old.begin());
  saved.bytes = old.substr(saved.from);
  const std::string journal = JournalOf(file.name);
  int error = MakeJournal(file.at(), journal, saved);
  // A directory that takes no new file has no room for a journal either:
  // there the write goes without one, and a power loss during it may leave
  // a mix.
  const bool journaled = error == 0;
  if (RefusesChange(error)) error = 0;
  bool touched = false;
  if (error == 0) {
    touched = true;
    error = WriteAllAt(handle, saved.from, std::string_view(content).substr(saved.from));
  }
  if (error == 0 && content.size() < old.size())
    error = Files().Truncate(handle, static_cast<std::int64_t>(content.size()));
  if (error == 0) error = Files().Sync(handle);
  *made = error == 0;
  if (error != 0 && touched && PutBack(handle, saved) != 0) {
    // The journal stays: the next run puts the old bytes back.
    Files().Close(handle);
    return error;
  }
  if (journaled) {
    if (int dropped = DropJournal(file.at(), journal); error == 0) error = dropped;
  }
  const int closed = Files().Close(handle);
  return error != 0 ? error : closed;
}

}  // namespace store
