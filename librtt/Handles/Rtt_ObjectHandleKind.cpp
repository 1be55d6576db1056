/*
 * Keeps the process-wide list of kinds and answers ancestry questions by walking parent links.
 * Each accessor holds a function-local static and passes it through Registered, so a kind joins
 * the list on the first call of its accessor and the list order follows those first calls.
 */
#include "Handles/Rtt_ObjectHandleKind.h"

namespace Rtt
{

namespace
{

ObjectHandleKind* sFirstKind = nullptr;

} // namespace

ObjectHandleKind::ObjectHandleKind( const char* name )
:	fNext( nullptr ),
	fParent( nullptr ),
	fName( name ),
	fRegistered( false )
{
}

void
ObjectHandleKind::Register( ObjectHandleKind& kind, const ObjectHandleKind* parent )
{
	if ( kind.fRegistered )
	{
		return;
	}

	// A parent chain that reaches kind would make every kind-of walk endless.
	if ( parent && IsKindOf( parent, &kind ) )
	{
		// Also reached when parent is kind itself, because the walk starts at parent; kind is then
		// registered as a root.
		parent = nullptr;
	}

	kind.fParent = parent;
	kind.fNext = sFirstKind;
	sFirstKind = &kind;
	kind.fRegistered = true;
}

ObjectHandleKind&
ObjectHandleKind::Registered( ObjectHandleKind& kind )
{
	if ( ! kind.fRegistered )
	{
		Register( kind, nullptr );
	}
	return kind;
}

bool
ObjectHandleKind::IsKindOf( const ObjectHandleKind* kind, const ObjectHandleKind* ancestor )
{
	if ( ! ancestor )
	{
		return true;
	}
	for ( const ObjectHandleKind* k = kind; k; k = k->fParent )
	{
		if ( k == ancestor )
		{
			return true;
		}
	}
	return false;
}

const ObjectHandleKind*
ObjectHandleKind::First()
{
	return sFirstKind;
}

ObjectHandleKind&
ObjectHandleKind::Any()
{
	// The name has no special meaning to IsKindOf: only a null ancestor matches every kind.
	static ObjectHandleKind sKind( "Any" );
	return Registered( sKind );
}

ObjectHandleKind&
GetDisplayObjectHandleKind()
{
	static ObjectHandleKind sKind( "DisplayObject" );
	return ObjectHandleKind::Registered( sKind );
}

ObjectHandleKind&
GetGroupObjectHandleKind()
{
	// Registered without a parent, so IsKindOf answers false when this kind is tested against the
	// "DisplayObject" kind.
	static ObjectHandleKind sKind( "GroupObject" );
	return ObjectHandleKind::Registered( sKind );
}

ObjectHandleKind&
GetRendererHandleKind()
{
	static ObjectHandleKind sKind( "Renderer" );
	return ObjectHandleKind::Registered( sKind );
}

} // namespace Rtt
