// What the build made for the end-to-end tests to run, as the build passes it.
#pragma once

#ifndef PELMO_BINARY_DIR
#error "PELMO_BINARY_DIR must name the directory of the pelmo binary"
#endif
#ifndef PELMO_NO_FLOCK
#error "PELMO_NO_FLOCK must name the library that takes flock away"
#endif
