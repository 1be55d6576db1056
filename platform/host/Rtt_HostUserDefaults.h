// The application's user defaults on this machine: an SQLite database holding one row per
// key with the stored object's type code. Writes and removals are gathered in one
// transaction that Synchronize commits, so a process killed in the middle of a write
// leaves the store as it was before it; other processes may use the same store at the same
// time (each waits for the others' transactions).
#ifndef _Rtt_HostUserDefaults_H__
#define _Rtt_HostUserDefaults_H__

#include "Core/Rtt_Types.h"

#include <string>

struct sqlite3;

namespace Rtt
{

class HostUserDefaults
{
	public:
		// A stored object.
		struct Object
		{
			enum Kind { kText, kData, kNumber, kOther };

			Kind kind = kText;
			// Numbers: the type code of the stored number: 'B' boolean, 'c' char, 's' short,
			// 'i' int, 'q' long long, 'C', 'S', 'I', 'Q' their unsigned forms, 'f' float,
			// 'd' double.
			char numberType = 'i';
			std::string bytes; // text and data
			S64 integer = 0; // integer numbers (unsigned ones keep their bits)
			double real = 0.0; // 'f' and 'd'
			std::string className; // kOther: what the row holds
		};

	public:
		// Opens (creating when needed) the store at path; null, with a message in outError,
		// when it cannot be opened.
		static HostUserDefaults* Open( const std::string& path, std::string& outError );
		~HostUserDefaults();

		HostUserDefaults( const HostUserDefaults& ) = delete;
		HostUserDefaults& operator=( const HostUserDefaults& ) = delete;

		// 1 with the object in outObject, 0 when the key has no row, -1 when the store
		// cannot be read.
		int Get( const std::string& key, Object& outObject ) const;

		// Stage a change in the open transaction (begun on the first change); false when the
		// store refused it (the other changes stay staged).
		bool Set( const std::string& key, const Object& object );
		bool Remove( const std::string& key );

		// Commits the staged changes; false (and nothing kept) when the transaction could
		// not begin or the commit failed.
		bool Synchronize();

		const std::string& GetPath() const { return fPath; }

	private:
		HostUserDefaults( sqlite3* db, const std::string& path );
		bool Begin();
		bool Execute( const char* sql );

	private:
		sqlite3* fDb;
		std::string fPath;
		bool fInTransaction;
		bool fFailed;
};

} // namespace Rtt

#endif // _Rtt_HostUserDefaults_H__
