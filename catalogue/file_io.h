// File plumbing for the catalogue and the programs above it: the run-time error number of a
// failed system call, reading a file whole, an anonymous temporary file, and the one durable
// replacement of a file (its new content written to a new file beside it and flushed, renamed
// over it, the directory flushed). A function that returns an int gives 0 or the run-time
// error number of console/failure.h, unless its line says otherwise.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// Whether a failed operation read a file or wrote (or created) one.
enum class FileAccess { read, write };

// The run-time error number for a file operation that failed with errno `err`: 2 file not
// found (when reading; when writing a missing name means a missing directory: 3), 3 path not
// found, 4 too many open files, 5 access denied (also a directory where a file should be, a
// read-only file system, a file that is busy), otherwise 100 disk read or 101 disk write error.
int file_error(int err, FileAccess access);

// What a replacement's temporary file beside its target has between the target's name and the
// process id: ".NAME.tmp-PID-COUNT".
constexpr char temporary_infix[] = ".tmp-";

// The path of a hidden file beside `path`: in its directory, "." + its name + `suffix`.
std::string hidden_path_beside(const std::string& path, std::string_view suffix);

// Functions whose name ends in _at take a directory descriptor and a name in it, as openat
// does (AT_FDCWD and a path for the plain forms); a name with no slash is never reached through
// a symbolic link on the way.

// Opens the file `name` in `dir` for reading without blocking on it, and only when it is a
// regular file (a FIFO, device, socket or directory is refused with 5, and so is a symbolic
// link with `refuse_link`). Returns the descriptor and its length in `size`, or -1 with the
// run-time error number in `error` and, when `reason` is given, the system's words for what
// failed in it; `refused`, when given, tells whether the file was refused for what it is (a
// link or no regular file) rather than failed to open.
int open_regular_file_at(int dir, const std::string& name, size_t& size, int& error,
                         std::string* reason, bool refuse_link, bool* refused = nullptr);
// open_regular_file_at of a path, following a link.
int open_regular_file(const std::string& path, size_t& size, int& error,
                      std::string* reason = nullptr);
// Reads at most `size` bytes of the open file `fd` into `content`.
int read_open_file(int fd, size_t size, std::string& content);
// Reads the regular file `name` in `dir` whole into `content`, up to the length it had when
// opened (see open_regular_file_at).
int read_whole_file_at(int dir, const std::string& name, std::string& content, bool refuse_link);
// read_whole_file_at of a path, following a link.
int read_whole_file(const std::string& path, std::string& content);
// Whether the user may write the existing file `name` in `dir`, or make one there when none
// exists.
bool may_write_file_at(int dir, const std::string& name);
// Whether a failure will come again however often the operation is tried: the user may not
// change the file (5), or its directory is gone or is no directory (3).
bool is_lasting_error(int error);
// A file that holds `content` and has no name, open for reading at its start; -1 with errno set
// when it cannot be made. It lives in TMPDIR, or /tmp.
int open_anonymous_file(std::string_view content);
// Writes `content` to `path`, creating it (mode `new_mode` less the umask) or emptying it, and
// flushes it to disk. A symbolic link at `path` is not followed (3): a link planted there
// would have the file it leads to emptied.
int write_file_flushed(const std::string& path, std::string_view content, mode_t new_mode);
// Creates the new file `path` (never through a link; mode `new_mode` less the umask) with
// `content`, flushed to disk; nothing is left at `path` on failure. `exists` tells a name that
// was taken already, which is left as it was.
int create_file_flushed(const std::string& path, std::string_view content, mode_t new_mode,
                        bool& exists);
// The names in the directory `dir` that are `prefix` followed by the id of a process that no
// longer runs, then nothing or "-" and more: what runs that were killed as they wrote left.
std::vector<std::string> leftovers_of_ended_processes(const std::string& dir,
                                                      std::string_view prefix);
// Flushes the directory `dir`, or the open directory `fd`, so that a rename or removal in it
// is on disk. A file system that cannot flush a directory counts as flushed.
int sync_directory(const std::string& dir);
int sync_directory_fd(int fd);
// Flushes the directory that holds `path`.
int sync_directory_of(const std::string& path);

// Writes the new content of `name` in `dir` to the new file `beside` there (one left there
// earlier is removed first) and flushes it; it takes the permission bits of the file `name`,
// or `new_mode` less the umask when there is none. Nothing is left at `beside` on failure.
int write_beside_at(int dir, const std::string& name, const std::string& beside,
                    std::string_view content, mode_t new_mode);
// Renames `beside` over `name` in `dir` and flushes the directory.
int rename_over_at(int dir, const std::string& beside, const std::string& name);
int rename_over(const std::string& beside, const std::string& path);
// Erases `name` in `dir` (one that is gone already counts as erased; a link is erased, never
// followed) and flushes the directory.
int erase_file_at(int dir, const std::string& name);
// The durable replacement: write_beside_at, then rename_over_at. On failure nothing is left at
// `beside` and the file at `name` is as it was, unless only the flush of the directory failed,
// after the rename. A file that the user may not write is not replaced (5).
int replace_file_durably_at(int dir, const std::string& name, std::string_view content,
                            const std::string& beside, mode_t new_mode);
int replace_file_durably(const std::string& path, std::string_view content,
                         const std::string& beside, mode_t new_mode);
// Replaces the file at `path` durably through a new file beside it that no other process
// names (".NAME.tmp-PID-COUNT"); a new file gets 0644 less the umask. A symbolic link at
// `path` stays a link: the file it leads to is replaced.
int replace_file_atomically(const std::string& path, std::string_view content);
// Writes `content` over the existing file at `path` in place and flushes it: for a file whose
// directory takes no new file beside it. Not atomic, but a failed write (the disk full) leaves
// the old content whole: the part beyond the old length is written first, then the old bytes
// are written over, and the length is cut last.
int overwrite_file_in_place(const std::string& path, std::string_view content);
