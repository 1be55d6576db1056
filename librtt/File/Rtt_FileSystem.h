// The file layer: thin wrappers over the C library's stream, descriptor and directory calls,
// and a few utilities built on them (recursive make and delete of directories, listing,
// copy, whole-buffer write). Failures are reported as the C library reports them; only
// Rtt_CopyFile and Rtt_DeleteDirectory print messages.
#ifndef _Rtt_FileSystem_H__
#define _Rtt_FileSystem_H__

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

// Streams
FILE* Rtt_FileOpen( const char* path, const char* mode );
void Rtt_FileFlush( FILE* stream );
size_t Rtt_FileRead( void* buffer, size_t size, size_t count, FILE* stream );
int Rtt_FileEnd( FILE* stream );
int Rtt_FileClose( FILE* stream );
int Rtt_FileError( FILE* stream );
int Rtt_FileGetChar( FILE* stream );
int Rtt_FileUngetChar( int c, FILE* stream );
void Rtt_FileClearError( FILE* stream );
long Rtt_FileTell( FILE* stream );
int Rtt_FileSeek( FILE* stream, long offset, int whence );
void Rtt_FileRewind( FILE* stream );

// Descriptors and status
int Rtt_DescriptorOpen( const char* path, int flags, mode_t mode );
int Rtt_DescriptorClose( int fd );
int Rtt_LinkStatus( const char* path, struct stat* status );
bool Rtt_FileExists( const char* path );

// Memory mapping. A length of 0 maps nothing and answers null; a failed mapping answers null.
// The mapping is shared, readable, and writable when writable is non-zero.
void* Rtt_MapFile( int fd, off_t offset, size_t length, int writable );
// Null addresses are ignored and answer 0.
int Rtt_UnmapFile( void* address, size_t length );
int Rtt_SyncMappedFile( void* address, size_t length );

// Files and directories
bool Rtt_DeleteFile( const char* path );
bool Rtt_IsDirectory( const char* path );
// Rewrites the template ("...XXXXXX") in place; answers it, or null on failure.
char* Rtt_MakeTempDirectory( char* pathTemplate );
const char* Rtt_TempDirectoryPath();

// Writes all count bytes to the descriptor, retrying short and interrupted writes.
bool Rtt_WriteDescriptor( int fd, const void* bytes, size_t count );

// Creates the directory and any missing parents (mode 0755). True when the directory exists
// afterwards; false when a component cannot be made or the path names a non-directory.
bool Rtt_MakeDirectory( const char* path );

// The entries of a directory as full paths (path + "/" + name), in the order the system
// gives them, without "." and "..". Empty when the directory cannot be opened.
std::vector<std::string> Rtt_ListDirectory( const char* path );

// Deletes a directory tree without following symbolic links. Stops at the first entry that
// cannot be removed (reported on stderr) and then answers false.
bool Rtt_DeleteDirectory( const char* path );

// Copies a file byte for byte. Answers 1 on success, 0 on failure.
int Rtt_CopyFile( const char* sourcePath, const char* destinationPath );

// Writes length bytes to path (created or truncated). Answers the number of bytes written:
// 0 when the file cannot be opened or length is negative.
size_t Rtt_WriteFile( const char* path, const void* bytes, int32_t length );

#endif // _Rtt_FileSystem_H__
