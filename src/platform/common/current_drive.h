// The drive the program was started from, alike on every host: a host path
// has no drive letter, so the environment says which drive it stands for.
#pragma once

// The current drive (0 = A:, 1 = B:, 2 = C: ...): the letter in
// DISKREGEN_SOURCE_DRIVE (through host_getenv), either case; 2 (C:, a fixed
// disk) when unset or not a letter.
int current_drive();
