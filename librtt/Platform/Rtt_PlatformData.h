// A byte stream of the platform (a downloaded body, a file's contents) with a use count,
// and its Lua face: a reader function that answers the next piece of at most 2048 bytes as
// a string on each call and nothing at the end. The function holds the stream through a
// "PlatformData" userdata whose collection releases it.
#ifndef _Rtt_PlatformData_H__
#define _Rtt_PlatformData_H__

#include <cstddef>

struct lua_State;

namespace Rtt
{

class Runtime;

class PlatformData
{
	public:
		enum Origin
		{
			kSet = 0,
			kCurrent,
			kEnd
		};

		static const char kMetatableName[]; // "PlatformData"
		enum { kPieceSize = 2048 };

	public:
		// The "PlatformData" metatable; the engine library of its slot.
		static void InitializeMetatable( lua_State* L );
		static void OpenLibrary( lua_State* L, Runtime& runtime );

		// Pushes the reader function over data, which Lua then holds: the use count the
		// caller had passes to the userdata. Null data pushes a function that answers nothing.
		static void Push( lua_State* L, PlatformData* data );

	public:
		PlatformData() : fUseCount( 1 ) {}

		PlatformData( const PlatformData& ) = delete;
		PlatformData& operator=( const PlatformData& ) = delete;

	public:
		void Retain() { ++fUseCount; }
		// Lowers the use count and deletes the stream at zero.
		virtual void Release();

		// The next bytes (at most maxLength, their count in length), advancing; null at the end.
		virtual const char* Read( size_t maxLength, size_t& length ) = 0;
		virtual void Seek( Origin origin, long offset ) = 0;
		virtual size_t Length() const = 0;

	protected:
		virtual ~PlatformData() {}

	private:
		int fUseCount;
};

} // namespace Rtt

#endif // _Rtt_PlatformData_H__
