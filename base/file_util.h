// file_util: the core library's file-system functions over FilePath values:
// the user's standard folders, creating folders, existence and type tests,
// copying, opening and removing files, and uniquely named temporary files.
// Both programs use them for their log, movie and snapshot folders, the
// shared-memory files and the temporary files of a support upload. Failures
// show only in the result (false, -1 or null, errno as the failing call left
// it); nothing is logged. No state: any thread may call them.
#ifndef BASE_FILE_UTIL_H_
#define BASE_FILE_UTIL_H_

#include <stdio.h>

#include "base/file_path.h"

namespace file_util {

// The name of every temporary file; the "X"s become a unique suffix.
extern const char kTempFileName[];

// Standard folders. On false the output is left as it was.
// $HOME, else the password database's home folder.
bool GetHomeDir(FilePath* path);
// $TMPDIR, else /tmp.
bool GetTempDir(FilePath* path);
// The private per-user runtime folder; false when there is none that passes
// its checks.
bool GetShmemTempDir(FilePath* path);
// $XDG_DATA_HOME when absolute, else ~/.local/share.
bool GetUserLibraryDir(FilePath* path);
// The computer-wide data folder, /usr/local/share.
bool GetLibraryDir(FilePath* path);
// "Logs" in the user library folder.
bool GetLogsDir(FilePath* path);
// There are none here: always false, so that callers fall back to folders of
// their own.
bool GetMoviesDir(FilePath* path);
bool GetPicturesDir(FilePath* path);

// Creates the folder and every missing parent; true when it is a folder in
// the end.
bool CreateDirectory(const FilePath& path);
bool PathExists(const FilePath& path);
bool IsDirectory(const FilePath& path);
// Copies the data, the permission bits and the times of from to to.
bool CopyFile(const FilePath& from, const FilePath& to);
// fopen; null on failure.
FILE* OpenFile(const FilePath& path, const char* mode);
// Unlinks the file; true also when there was none. Folders are never
// removed (false).
bool RemoveFile(const FilePath& path);
// True only when nothing exists at path: folders are never removed.
bool DeleteDirectory(const FilePath& path, bool recursive);
// True when nothing exists at path; a folder is left alone (false), anything
// else goes to RemoveFile.
bool Delete(const FilePath& path, bool recursive);

// Temporary files, created exclusively with mode 0600 and closed on exec.
// *path receives the file's name even when a descriptor or stream is handed
// back; the caller removes the file when done.
// The open descriptor, -1 on failure.
int CreateAndOpenFdForTemporaryFile(const FilePath& directory, FilePath* path);
// The file as a stream opened "a+"; null on failure, leaving no file behind.
FILE* CreateAndOpenTemporaryFileInDir(const FilePath& directory,
                                      FilePath* path);
// In GetTempDir.
FILE* CreateAndOpenTemporaryFile(FilePath* path);
// In GetShmemTempDir.
FILE* CreateAndOpenTemporaryShmemFile(FilePath* path);
// Creates and closes the file; false when it was not created or did not
// close.
bool CreateTemporaryFileInDir(const FilePath& directory, FilePath* path);
// In GetTempDir; true once the file was created.
bool CreateTemporaryFile(FilePath* path);

}  // namespace file_util

#endif  // BASE_FILE_UTIL_H_
