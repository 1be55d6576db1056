// A reference-counted resource kept in the Runtime's resource library under a key. The
// library keeps its resources in a use-ordered list (least recently used first).
#ifndef _Rtt_CachedResource_H__
#define _Rtt_CachedResource_H__

#include "Core/Rtt_String.h"
#include "Core/Rtt_Types.h"
#include "Runtime/Rtt_Runtime.h"

namespace Rtt
{

class CachedResource
{
	friend class Runtime;

	public:
		// With a key, the resource registers itself in the library under it.
		CachedResource( Runtime::ResourceLibrary& library, const char* key );
		// Unlinks the resource; with a key, clears the library's entry when it is this one.
		virtual ~CachedResource();

		CachedResource( const CachedResource& ) = delete;
		CachedResource& operator=( const CachedResource& ) = delete;

	public:
		void Retain() { ++fCount; }
		// Lowers the count and deletes the resource when it reaches 0.
		virtual void Release();

		U32 GetRetainCount() const { return fCount; }
		const char* GetKey() const { return fKey.GetString(); }
		Runtime::ResourceLibrary& GetLibrary() const { return fLibrary; }

		// The use-ordered list (the Runtime's sentinel closes it).
		CachedResource* GetNext() const { return fNext; }
		CachedResource* GetPrevious() const { return fPrevious; }
		bool IsLinked() const { return fNext != this; }

		// Unlinks and inserts just before `other` (the sentinel for the most-recently-used end).
		void InsertBefore( CachedResource& other );
		void Unlink();

	private:
		U32 fCount;
		Runtime::ResourceLibrary& fLibrary;
		String fKey;
		CachedResource* fNext;
		CachedResource* fPrevious;
};

} // namespace Rtt

#endif // _Rtt_CachedResource_H__
