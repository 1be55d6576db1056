#ifndef _Rtt_SharedObjectFile_H__
#define _Rtt_SharedObjectFile_H__

#include <string>

namespace Rtt
{

// Whether the file at path can be handed to the dynamic loader without it reading past the
// file's end: an ELF header of this machine's class and byte order, and program headers
// whose table and segments lie within the file. The loader maps segments as they are
// described, so a cut file (a copy that stopped, a disk that filled) would fault on the
// first page beyond its end instead of failing. When not, reason says why.
bool SharedObjectFileIsWhole( const std::string& path, std::string& reason );

} // namespace Rtt

#endif // _Rtt_SharedObjectFile_H__
