// Files beneath a sandbox, reached without following a symbolic link.
//
// A game may leave links in its folders (Library pointing outside, a state file pointing at
// one of the user's) for a later run to follow while it is not yet confined, or for code
// that runs outside the confinement. What lumora opens, makes, renames or removes there goes
// through a descriptor of the folder, opened beneath the sandbox with no link on the way
// (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has it, else one name
// at a time with O_NOFOLLOW), and then openat, mkdirat, renameat or unlinkat relative to it.
// A link met on the way is refused (ELOOP) with one warning a run naming it.
#ifndef _Rtt_HostSandboxFiles_H__
#define _Rtt_HostSandboxFiles_H__

#include <cstring>
#include <functional>
#include <string>
#include <sys/random.h>
#include <sys/types.h>

namespace Rtt
{

class HostSandboxFiles
{
	public:
		// The largest file lumora parses from a sandbox (its settings files): larger ones are
		// ignored with a warning.
		static const size_t kMaxParsedFile = 4 * 1024 * 1024;

		// Opens relative (names separated by '/', none "." or "..") beneath the folder dir,
		// following no symbolic link on the way or at its end. shownAs is dir's path, for the
		// warning. Answers the descriptor (close on exec), or -1 with errno: ELOOP for a link,
		// EINVAL for a name that would leave dir.
		static int Open( int dir, const std::string& relative, int flags, mode_t mode, const std::string& shownAs );

		// Opens the folder at relative beneath dir ("" opens dir again), making the missing
		// folders on the way when make is set.
		static int OpenFolder( int dir, const std::string& relative, bool make, const std::string& shownAs );

		// The sandbox whose files go through here by path (the one this process holds).
		static void SetRoot( const std::string& root );
		static const std::string& Root();

		// Opens the folder at path (absolute): beneath the sandbox without following a link
		// when it lies in it, else as it is. Makes the missing folders when make is set. -1
		// with errno on failure.
		static int OpenPath( const std::string& path, bool make );

		// Opens the folder holding path, with its last name in name: beneath the sandbox
		// without following a link when path lies in it, else as it is. Makes the missing
		// folders when make is set. -1 with errno on failure.
		static int OpenParent( const std::string& path, std::string& name, bool make );

		// Reads the regular file name in dir into content. Answers 0 or the errno: EINVAL
		// when it is not a regular file, EFBIG when it holds more than limit bytes (content is
		// then left empty: nothing beyond the limit is read).
		static int Read( int dir, const std::string& name, std::string& content, size_t limit, const std::string& shownAs );

		// What a failed Read says of its file: "larger than 4 MiB" or "cannot be read".
		static std::string ReadProblem( int error );

		// Writes bytes to a new file of a TemporaryName in dir and renames it to name: readers
		// see the old file or the new one whole, also after a power cut (the data is synced
		// before the rename, the folder after it). The new file is removed when a step fails.
		// Its mode is set to 0644 where the file system lets it (not every one does).
		static bool WriteAtomically( int dir, const std::string& name, const std::string& bytes );
		// The same with what fill writes to the new file's descriptor (false with errno set
		// when it could not).
		static bool WriteAtomically( int dir, const std::string& name, const std::function< bool( int fd ) >& fill );

		// A name for the file that is written before it takes the name given: hidden, marked
		// ".lumora-unfinished." and ending in 12 random letters and digits (then the name's
		// extension, with keepExtension, for writers that go by it), so that lumora can tell
		// its own unfinished writes from the user's files ("save.bin.backup"). Empty when no
		// random bytes could be had. The start of a run removes the ones a killed run left.
		// (Defined here: the image writer's own tests link it without the sandbox's files.)
		static std::string TemporaryName( const std::string& name, bool keepExtension = false );
		// Whether name is one that TemporaryName makes.
		static bool IsTemporaryName( const char* name );

	private:
		static constexpr const char* kTemporaryMark = ".lumora-unfinished.";
		static constexpr size_t kTemporaryRandom = 12;
		// The part of the final name a temporary name keeps: with the mark, the random letters
		// and an extension it stays within the 255 bytes a name may have.
		static constexpr size_t kTemporaryNameKept = 200;
		static bool IsLetterOrDigit( char c ) { return ( c >= 'A' && c <= 'Z' ) || ( c >= 'a' && c <= 'z' ) || ( c >= '0' && c <= '9' ); }
		// The length of the extension of name (".png"), 0 when it has none a writer could go
		// by: a dot and 1 to 8 letters and digits at its end.
		static size_t ExtensionLength( const char* name, size_t length )
		{
			for ( size_t n = 1; n <= 8 && n < length; n++ )
			{
				if ( '.' == name[length - n] ) { return n > 1 ? n : 0; }
				if ( ! IsLetterOrDigit( name[length - n] ) ) { return 0; }
			}
			return 0;
		}
};

inline std::string
HostSandboxFiles::TemporaryName( const std::string& name, bool keepExtension )
{
	static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
	unsigned char random[kTemporaryRandom];
	if ( (ssize_t)sizeof( random ) != getrandom( random, sizeof( random ), 0 ) ) { return std::string(); }
	std::string temporary = "." + name.substr( 0, kTemporaryNameKept ) + kTemporaryMark;
	for ( unsigned char r : random ) { temporary += kLetters[r % ( sizeof( kLetters ) - 1 )]; }
	if ( keepExtension ) { temporary += name.substr( name.size() - ExtensionLength( name.c_str(), name.size() ) ); }
	return temporary;
}

inline bool
HostSandboxFiles::IsTemporaryName( const char* name )
{
	const size_t mark = strlen( kTemporaryMark );
	size_t length = strlen( name );
	if ( '.' != name[0] ) { return false; }
	// With the random letters at the end, or then an extension.
	for ( int withExtension = 0; withExtension < 2; withExtension++ )
	{
		if ( withExtension )
		{
			const size_t extension = ExtensionLength( name, length );
			if ( 0 == extension ) { return false; }
			length -= extension;
		}
		if ( length < 1 + mark + kTemporaryRandom ) { continue; }
		const char* random = name + length - kTemporaryRandom;
		if ( 0 != memcmp( random - mark, kTemporaryMark, mark ) ) { continue; }
		bool letters = true;
		for ( size_t i = 0; i < kTemporaryRandom && letters; i++ ) { letters = IsLetterOrDigit( random[i] ); }
		if ( letters ) { return true; }
	}
	return false;
}

} // namespace Rtt

#endif // _Rtt_HostSandboxFiles_H__
