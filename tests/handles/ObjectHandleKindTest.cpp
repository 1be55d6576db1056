// Handle kinds: registration into the process-wide list, parents and kind-of tests,
// and resolving through a parent kind.
#include "Handles/Rtt_ObjectHandleScope.h"

#include <gtest/gtest.h>

#include <string>

using namespace Rtt;

namespace
{

// Walks the process-wide list from its head and compares addresses, not names, so two kinds with
// the same name stay distinct. The walk relies on the list ending in null; a kind linked to itself
// would keep it going forever.
bool
IsListed( const ObjectHandleKind* kind )
{
	for ( const ObjectHandleKind* k = ObjectHandleKind::First(); k; k = k->GetNext() )
	{
		if ( k == kind ) { return true; }
	}
	return false;
}

TEST( ObjectHandleKindTest, RegistrationLinksAtTheHeadOnce )
{
	// Static because registration links this very record into a list that outlives the test. A
	// local would leave a dangling entry for later walks. Constructing the kind does not list it
	// yet.
	static ObjectHandleKind sKind( "RegisteredOnce" );
	EXPECT_FALSE( sKind.IsRegistered() );
	EXPECT_FALSE( IsListed( &sKind ) );
	EXPECT_STREQ( "RegisteredOnce", sKind.GetName() );

	ObjectHandleKind::Register( sKind, nullptr );
	EXPECT_TRUE( sKind.IsRegistered() );
	EXPECT_EQ( &sKind, ObjectHandleKind::First() );
	EXPECT_EQ( nullptr, sKind.GetParent() );

	// Registering again must not link the kind to itself.
	const ObjectHandleKind* next = sKind.GetNext();
	ObjectHandleKind::Register( sKind, nullptr );
	// Registered gives an unlisted kind a place without a parent; for one already listed it must
	// change nothing, as Register does.
	ObjectHandleKind::Registered( sKind );
	EXPECT_EQ( next, sKind.GetNext() );
	EXPECT_NE( &sKind, sKind.GetNext() );
	EXPECT_EQ( &sKind, ObjectHandleKind::First() );
}

TEST( ObjectHandleKindTest, BuiltInKindsAreRegisteredOnFirstUse )
{
	struct Case { ObjectHandleKind& kind; const char* name; };
	// Calling the accessors to fill the table is what registers the kinds, so no set-up comes
	// first.
	const Case cases[] =
	{
		{ ObjectHandleKind::Any(), "Any" },
		{ GetDisplayObjectHandleKind(), "DisplayObject" },
		{ GetGroupObjectHandleKind(), "GroupObject" },
	};
	for ( const Case& c : cases )
	{
		EXPECT_STREQ( c.name, c.kind.GetName() );
		EXPECT_TRUE( c.kind.IsRegistered() ) << c.name;
		EXPECT_TRUE( IsListed( &c.kind ) ) << c.name;
		// Having no parents, the display object and group kinds are not ancestors of each other,
		// and a handle of one does not resolve as the other.
		EXPECT_EQ( nullptr, c.kind.GetParent() ) << c.name;
	}
	// One record per kind.
	EXPECT_EQ( &GetDisplayObjectHandleKind(), &GetDisplayObjectHandleKind() );
	EXPECT_NE( &GetDisplayObjectHandleKind(), &GetGroupObjectHandleKind() );
}

TEST( ObjectHandleKindTest, KindOfWalksParents )
{
	static ObjectHandleKind sBase( "Base" );
	static ObjectHandleKind sMiddle( "Middle" );
	static ObjectHandleKind sLeaf( "Leaf" );
	static ObjectHandleKind sOther( "Other" );
	ObjectHandleKind::Register( sBase, nullptr );
	ObjectHandleKind::Register( sMiddle, &sBase );
	ObjectHandleKind::Register( sLeaf, &sMiddle );
	ObjectHandleKind::Registered( sOther );

	struct Case { const ObjectHandleKind* kind; const ObjectHandleKind* ancestor; bool expected; };
	// IsKindOf starts at the kind itself and follows parents: sLeaf, sMiddle, sBase, then null. So
	// sLeaf is a kind of sBase, but sBase ends at once without meeting sLeaf. A null ancestor
	// matches whatever kind is asked about.
	const Case cases[] =
	{
		{ &sLeaf, nullptr, true },
		{ &sLeaf, &sLeaf, true },
		{ &sLeaf, &sMiddle, true },
		{ &sLeaf, &sBase, true },
		{ &sBase, &sLeaf, false },
		{ &sMiddle, &sOther, false },
		{ &sOther, &sBase, false },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.expected, ObjectHandleKind::IsKindOf( c.kind, c.ancestor ) )
			<< c.kind->GetName() << " of " << ( c.ancestor ? c.ancestor->GetName() : "null" );
	}

	// A handle of a derived kind resolves for its ancestors, never the other way round.
	int object = 0;
	ObjectHandleScope scope;
	// Both handles name the same object, so the differing answers below come from the kind stored
	// with each handle.
	ObjectHandle leaf = scope.Store( &object, sLeaf );
	ObjectHandle base = scope.Store( &object, sBase );
	EXPECT_EQ( &object, ObjectHandleScope::Resolve( leaf, sBase ) );
	EXPECT_EQ( &object, ObjectHandleScope::Resolve( leaf, sMiddle ) );
	EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( base, sLeaf ) );
	EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( leaf, sOther ) );
}

TEST( ObjectHandleKindTest, AParentThatLeadsBackIsDropped )
{
	// A kind that is its own parent would make every kind-of walk endless.
	static ObjectHandleKind sSelf( "OwnParent" );
	static ObjectHandleKind sUnrelated( "Unrelated" );
	// Register refuses just the parent; the kind itself is still listed.
	ObjectHandleKind::Register( sSelf, &sSelf );
	EXPECT_TRUE( sSelf.IsRegistered() );
	EXPECT_EQ( nullptr, sSelf.GetParent() );
	EXPECT_TRUE( ObjectHandleKind::IsKindOf( &sSelf, &sSelf ) );
	// The walk must leave sSelf, find no parent and end with false. This is the call that would
	// hang if the parent had been kept.
	EXPECT_FALSE( ObjectHandleKind::IsKindOf( &sSelf, &sUnrelated ) );
}

} // namespace
