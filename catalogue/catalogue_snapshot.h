// Reading the catalogue as one snapshot while an editor may change it. konstiko holds its lock
// file exclusively for its whole run and replaces each list by renaming a new file over it, with
// its journal on disk from the commit until both renames are done. A reader holds the lock
// shared when it is free, and in any case takes a stamp of the two lists and the journal before
// and after it reads: when the stamps agree, nothing was replaced or written meanwhile, so what
// it read of the two lists belongs together. A stamp kept with what was read tells later whether
// the catalogue has changed since.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

// One file as the system shows it: a replacement gives it another identity, a write another
// time. A file that is not there has found false and nothing else.
struct FileStamp {
    bool found = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified_ns = 0;
    int64_t changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// The files whose change changes what the two lists say.
struct CatalogueStamp {
    FileStamp games;
    FileStamp tips;
    FileStamp journal;
    bool operator==(const CatalogueStamp&) const = default;
};

// The stamp of the game list, the tip list and the journal as they are now.
CatalogueStamp stamp_catalogue();
// Takes the editor's lock file shared, without waiting and without creating it or following a
// link in its place; returns its descriptor, or -1 when it is not taken (an editor holds it, or
// there is no lock file that is a regular file).
int hold_catalogue_lock_shared();
// Lets a hold of hold_catalogue_lock_shared go (nothing for -1).
void release_catalogue_lock(int fd);
// Runs `read`, which reads the lists, under a shared hold of the lock where it can be taken, and
// again (a bounded number of times, a few milliseconds apart) until the catalogue's stamp is the
// same after it as before it, or an error is held. Returns the stamp from before the last run:
// after the last try it may not be the catalogue's, so a later comparison reads again.
CatalogueStamp read_catalogue_consistently(const std::function<void()>& read);
