#pragma once
// Finding the file an FCB stands for: the calls on FCB files share it (fcb_files.cpp,
// fcb_records.cpp).
#include <optional>

#include "machine/dos/dos.h"
#include "machine/dos/drive.h"
#include "machine/dos/fcb.h"

namespace machine::dos {

// Whether the FCB's drive byte names drive C: (0, the current drive, or 3).
bool fcb_on_drive_c(const Fcb& f);
// The FCB's name as a file name of the current directory: nothing for a name with wildcards or
// one that is not 8.3.
std::optional<SearchKey> fcb_file_key(Dos& dos, const Fcb& f);
// The file behind an open FCB: the one its open found (by the number in DOS's bytes), or for an
// FCB never opened, its name in the current directory.
std::optional<Located> fcb_file(Dos& dos, const Fcb& f);
// Where a search key's file lies.
OrError<Located> locate_key(const Drive& drive, const SearchKey& key);

}  // namespace machine::dos
