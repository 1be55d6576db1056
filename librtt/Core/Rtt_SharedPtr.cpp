/*
 * Implements the reference counting beneath the shared and weak pointers. Handles of both kinds
 * point at one heap record, and changing a handle retains the new record before releasing the old.
 * Releasing the last strong reference disposes the object, while the record stays until the last
 * weak reference goes.
 */
#include "Core/Rtt_SharedPtr.h"

#include <cstdio>

namespace Rtt
{

namespace
{

// One line fragment (no line end) describing a use count held by a count of kind `holder`.
void LogUseCount( const UseCount* count, const char* holder )
{
	if ( count )
	{
		printf( "\t[%p]\tstrong(%d)\tweak(%d)", (const void*)count, (int)count->GetStrongCount(), (int)count->GetWeakCount() );
	}
	else
	{
		printf( "\t[%s] UseCount is NULL.", holder );
	}
}

} // namespace

void UseCount::ReleaseStrong()
{
	if ( fStrong <= 0 ) { return; }
	if ( 0 == --fStrong )
	{
		// The owners' joint weak reference is released only after Dispose, so the record survives
		// even if the object's destructor drops weak handles to itself. With strong 1 and weak 2,
		// this ends at weak 1 and the record remains.
		Dispose();
		ReleaseWeak();
	}
}

void UseCount::ReleaseWeak()
{
	if ( fWeak <= 0 ) { return; }
	if ( 0 == --fWeak )
	{
		// Nothing may touch the record after this, so callers must not use their pointer again.
		delete this;
	}
}

// ----------------------------------------------------------------------------

SharedCount::SharedCount( const SharedCount& other )
:	fCount( other.fCount )
{
	if ( fCount ) { fCount->RetainStrong(); }
}

SharedCount& SharedCount::operator=( const SharedCount& other )
{
	if ( fCount != other.fCount )
	{
		// Retained first, because releasing the old object may destroy the owner of other.
		if ( other.fCount ) { other.fCount->RetainStrong(); }
		Assign( other.fCount );
	}
	return *this;
}

SharedCount::~SharedCount()
{
	if ( fCount ) { fCount->ReleaseStrong(); }
}

bool SharedCount::AssignFrom( const WeakCount& weak )
{
	UseCount* count = weak.GetUseCount();
	// A valid weak count also proves that count is not null.
	if ( ! weak.IsValid() ) { return false; }
	if ( fCount != count )
	{
		count->RetainStrong();
		Assign( count );
	}
	return true;
}

void SharedCount::Assign( UseCount* count )
{
	// The new count is already retained; release the old one as the destructor would.
	UseCount* old = fCount;
	// The handle is switched before the release, since the release can run a destructor that
	// reaches this same handle.
	fCount = count;
	if ( old ) { old->ReleaseStrong(); }
}

void SharedCount::Log() const
{
	LogUseCount( fCount, "SharedCount" );
}

// ----------------------------------------------------------------------------

WeakCount::WeakCount( const WeakCount& other )
:	fCount( other.fCount )
{
	if ( fCount ) { fCount->RetainWeak(); }
}

WeakCount::WeakCount( const SharedCount& shared )
:	fCount( shared.GetUseCount() )
{
	if ( fCount ) { fCount->RetainWeak(); }
}

WeakCount& WeakCount::operator=( const WeakCount& other )
{
	if ( fCount != other.fCount )
	{
		if ( other.fCount ) { other.fCount->RetainWeak(); }
		Assign( other.fCount );
	}
	return *this;
}

WeakCount& WeakCount::operator=( const SharedCount& shared )
{
	UseCount* count = shared.GetUseCount();
	if ( fCount != count )
	{
		if ( count ) { count->RetainWeak(); }
		Assign( count );
	}
	return *this;
}

WeakCount::~WeakCount()
{
	if ( fCount ) { fCount->ReleaseWeak(); }
}

void WeakCount::Assign( UseCount* count )
{
	UseCount* old = fCount;
	fCount = count;
	if ( old ) { old->ReleaseWeak(); }
}

void WeakCount::Log() const
{
	LogUseCount( fCount, "WeakCount" );
}

} // namespace Rtt
