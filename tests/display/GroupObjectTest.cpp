// Groups and stages: insertion order and moves, release and deletion, the walks, touch
// focus, and the stage's bounds.
#include "DisplayTestSupport.h"

#include "Handles/Rtt_ObjectHandleKind.h"
#include "Handles/Rtt_ObjectHandleScope.h"

#include <algorithm>
#include <functional>
#include <vector>

using namespace Rtt;
using namespace DisplayTest;

namespace
{

class GroupObjectTest : public DisplayFixture
{
	protected:
		void SetUp() override
		{
			DisplayFixture::SetUp();
			MakeRuntime();
		}

		// A group in the stage holding shapes named by the letters of names.
		TestGroup* MakeGroup( const char* groupName, const char* names )
		{
			TestGroup* group = AddGroup( groupName );
			for ( const char* c = names; *c; ++c )
			{
				std::string name( 1, *c );
				AddShape( name.c_str(), group );
			}
			return group;
		}
};

TEST_F( GroupObjectTest, InsertPlacesNewChildrenAtTheClampedIndex )
{
	struct { S32 index; const char* expected; } kCases[] =
	{
		{ -1, "A,B,C,D" },
		{ 3, "A,B,C,D" }, // one past the end
		{ 10, "A,B,C,D" }, // far past the end
		{ -5, "A,B,C,D" }, // any negative index appends
		{ 0, "D,A,B,C" },
		{ 1, "A,D,B,C" },
		{ 2, "A,B,D,C" },
	};
	for ( const auto& c : kCases )
	{
		TestGroup* group = MakeGroup( "g", "ABC" );
		TestShape* d = new TestShape( "D" );
		CallLog().clear();
		group->Insert( c.index, d, false );
		EXPECT_EQ( c.expected, ChildNames( *group ) ) << "index " << c.index;
		EXPECT_EQ( group, d->GetParent() );
		EXPECT_EQ( std::vector< std::string >{ "g:InvalidateSelf(new)" }, CallLog() ) << "index " << c.index;
	}
}

TEST_F( GroupObjectTest, MovesWithinTheGroupFollowTheInsertionRule )
{
	struct { S32 from; S32 to; const char* expected; bool notified; } kCases[] =
	{
		// Taken out first: an index after the old place counts one less.
		{ 0, 2, "B,A,C", true },
		{ 2, 0, "C,A,B", true },
		{ 0, 1, "A,B,C", true },
		{ 1, 1, "A,B,C", false }, // its own index: nothing at all
		{ 0, -1, "B,C,A", true },
		{ 0, 99, "B,C,A", true },
		{ 2, -1, "A,B,C", true }, // the last child appended again stays last
	};
	ASSERT_TRUE( InitializeWith( "{ width = 320, height = 480 }" ) );
	for ( const auto& c : kCases )
	{
		TestGroup* group = MakeGroup( "g", "ABC" );
		DisplayObject* child = &group->ChildAt( c.from );
		Walk();
		GetDisplay().GetScene().Collect( nullptr );
		GetDisplay().Render();
		ASSERT_TRUE( GetDisplay().GetScene().IsValid() );
		CallLog().clear();

		group->Insert( c.to, child, false );
		EXPECT_EQ( c.expected, ChildNames( *group ) ) << c.from << " -> " << c.to;
		std::vector< std::string > expectedLog;
		if ( c.notified ) { expectedLog.push_back( "g:InvalidateSelf(move)" ); }
		EXPECT_EQ( expectedLog, CallLog() ) << c.from << " -> " << c.to;
		EXPECT_EQ( ! c.notified, GetDisplay().GetScene().IsValid() ) << "a move only redraws";
		EXPECT_EQ( group, child->GetParent() );
		group->DeleteChildAt( 0 );
		Stage().DeleteChildAt( Stage().Find( group ) );
	}
}

TEST_F( GroupObjectTest, InsertingIntoAnotherGroupTakesTheChildOutOfTheFirst )
{
	TestGroup* first = MakeGroup( "first", "AB" );
	TestGroup* second = MakeGroup( "second", "C" );
	DisplayObject* a = &first->ChildAt( 0 );
	a->Translate( 7.0f, 0.0f );
	first->ClearDirty( 0xFFFF );
	CallLog().clear();

	second->Insert( 0, a, true );
	EXPECT_EQ( "B", ChildNames( *first ) );
	EXPECT_EQ( "A,C", ChildNames( *second ) );
	EXPECT_EQ( second, a->GetParent() );
	EXPECT_TRUE( first->IsDirty( DisplayObject::kStageBoundsFlag ) );
	EXPECT_EQ( ( std::vector< std::string >{ "first:InvalidateChildren", "second:InvalidateSelf(new)" } ), CallLog() );
	EXPECT_FLOAT_EQ( 0.0f, a->GetTransform().GetX() ) << "resetTransform";
}

TEST_F( GroupObjectTest, NullChildrenAndStagesAreNotInserted )
{
	TestGroup* group = MakeGroup( "g", "A" );
	CallLog().clear();
	group->Insert( -1, nullptr, false );
	group->Insert( -1, &GetDisplay().GetOrphanage(), false );
	group->Insert( 0, &Stage(), false );
	EXPECT_EQ( "A", ChildNames( *group ) );
	EXPECT_TRUE( CallLog().empty() );
	EXPECT_EQ( nullptr, Stage().GetParent() );
}

TEST_F( GroupObjectTest, AChildWhoseRecordedParentDoesNotListItLeavesThatParentAlone )
{
	TestGroup* recorded = MakeGroup( "recorded", "A" );
	TestGroup* target = MakeGroup( "target", "" );
	TestShape* stray = new TestShape( "S" );
	stray->SetParent( recorded ); // recorded does not list it
	CallLog().clear();
	target->Insert( -1, stray, false );
	EXPECT_EQ( "A", ChildNames( *recorded ) );
	EXPECT_EQ( "S", ChildNames( *target ) );
	EXPECT_EQ( std::vector< std::string >{ "target:InvalidateSelf(new)" }, CallLog() );
}

TEST_F( GroupObjectTest, ReleaseAndDelete )
{
	TestGroup* group = MakeGroup( "g", "ABC" );
	CallLog().clear();
	EXPECT_EQ( nullptr, group->Release( 3 ) );
	EXPECT_EQ( nullptr, group->Release( 100 ) );
	EXPECT_TRUE( CallLog().empty() );

	DisplayObject* b = group->Release( 1 );
	ASSERT_NE( nullptr, b );
	EXPECT_EQ( nullptr, b->GetParent() );
	EXPECT_EQ( "A,C", ChildNames( *group ) );
	EXPECT_EQ( std::vector< std::string >{ "g:InvalidateChildren" }, CallLog() );
	EXPECT_EQ( -1, group->Find( b ) );
	delete b;

	static_cast< TestShape& >( group->ChildAt( 0 ) ).fLogDestruction = true;
	static_cast< TestShape& >( group->ChildAt( 1 ) ).fLogDestruction = true;
	CallLog().clear();
	group->DeleteChildAt( 5 );
	EXPECT_TRUE( CallLog().empty() );
	group->DeleteChildAt( 1 );
	EXPECT_EQ( ( std::vector< std::string >{ "C:deleted", "g:InvalidateChildren" } ), CallLog() );
	EXPECT_EQ( "A", ChildNames( *group ) );
}

TEST_F( GroupObjectTest, DeletingAGroupDeletesItsChildrenInIndexOrder )
{
	TestGroup* group = MakeGroup( "g", "ABC" );
	for ( S32 i = 0; i < group->NumChildren(); i++ ) { static_cast< TestShape& >( group->ChildAt( i ) ).fLogDestruction = true; }
	CallLog().clear();
	Stage().DeleteChildAt( Stage().Find( group ) );
	EXPECT_EQ( ( std::vector< std::string >{ "A:deleted", "B:deleted", "C:deleted" } ), CallLog() );
}

TEST_F( GroupObjectTest, InvisibleGroupsAreNotWalkedUnlessHitTestable )
{
	TestGroup* group = MakeGroup( "g", "A" );
	DisplayObject* a = &group->ChildAt( 0 );
	group->SetVisible( false );
	Walk();
	EXPECT_TRUE( a->IsDirty( DisplayObject::kStageTransformFlag ) ) << "children keep stale transforms";

	group->SetProperty( DisplayObject::kIsHitTestable, true );
	Walk();
	EXPECT_FALSE( a->IsDirty( DisplayObject::kStageTransformFlag ) );
}

TEST_F( GroupObjectTest, AMovedGroupMovesItsChildrenInTheNextWalk )
{
	TestGroup* group = MakeGroup( "g", "A" );
	DisplayObject* a = &group->ChildAt( 0 );
	Walk();
	group->Translate( 25.0f, 0.0f );
	Walk();
	EXPECT_FLOAT_EQ( 25.0f, a->GetStageMatrix().Tx() );
	EXPECT_FALSE( a->IsDirty( DisplayObject::kStageTransformFlag ) );
}

TEST_F( GroupObjectTest, GroupBoundsUniteTheChildrensBoundsInTheGroupsSpace )
{
	TestGroup* group = AddGroup( "g" );
	Rect empty;
	group->GetSelfBounds( empty );
	EXPECT_TRUE( empty.IsEmpty() );

	TestShape* a = AddShape( "a", group, 10.0f, 10.0f );
	TestShape* b = AddShape( "b", group, 4.0f, 4.0f );
	a->Translate( -10.0f, 0.0f );
	b->Translate( 20.0f, 5.0f );
	b->Scale( 2.0f, 2.0f, true );
	Rect r;
	group->GetSelfBounds( r );
	EXPECT_EQ( Rect( -15.0f, -5.0f, 24.0f, 9.0f ), r );

	// An empty child group counts as the point of its position; at the parent's origin
	// (an identity matrix) it adds nothing.
	TestGroup* inner = AddGroup( "inner", group );
	group->GetSelfBounds( r );
	EXPECT_EQ( Rect( -15.0f, -5.0f, 24.0f, 9.0f ), r );
	inner->Translate( 40.0f, -30.0f );
	group->GetSelfBounds( r );
	EXPECT_EQ( Rect( -15.0f, -30.0f, 40.0f, 9.0f ), r );

	// A group holding only an empty group at (7, 8) has the bounds of that point.
	TestGroup* outer = AddGroup( "outer" );
	TestGroup* lone = AddGroup( "lone", outer );
	lone->Translate( 7.0f, 8.0f );
	outer->GetSelfBounds( r );
	EXPECT_EQ( Rect( 7.0f, 8.0f, 7.0f, 8.0f ), r );
}

TEST_F( GroupObjectTest, GroupsOffsetTheirChildrenByTheAnchorOnlyWhenAskedTo )
{
	TestGroup* group = AddGroup( "g" );
	TestShape* child = AddShape( "c", group, 10.0f, 10.0f ); // group bounds (-5, -5, 5, 5)
	group->SetAnchorX( 0.0f );
	group->SetAnchorY( 0.0f );

	Vertex2 p = { 0.0f, 0.0f };
	child->LocalToContent( p );
	EXPECT_FLOAT_EQ( 0.0f, p.x ) << "a group ignores its anchor by default";

	group->SetAnchorChildren( true );
	EXPECT_TRUE( group->IsAnchorChildren() );
	Vertex2 q = { 0.0f, 0.0f };
	child->LocalToContent( q );
	EXPECT_FLOAT_EQ( 5.0f, q.x );
	EXPECT_FLOAT_EQ( 5.0f, q.y );

	// The stage in compatibility mode anchors at its top left, which is its origin.
	Stage().SetV1Compatibility( true );
	EXPECT_FLOAT_EQ( 0.0f, Stage().GetAnchorX() );
	EXPECT_TRUE( Stage().ShouldOffsetWithAnchor() );
	Vertex2 r = { 0.0f, 0.0f };
	child->LocalToContent( r );
	EXPECT_FLOAT_EQ( 5.0f, r.x );
}

TEST_F( GroupObjectTest, TheStagesBoundsAreTheContentRectangle )
{
	ASSERT_TRUE( InitializeWith( "{ width = 200, height = 300 }" ) );
	AddShape( "far", nullptr, 10.0f, 10.0f )->Translate( 5000.0f, 5000.0f );
	Rect r;
	Stage().GetSelfBounds( r );
	EXPECT_EQ( Rect( 0.0f, 0.0f, 200.0f, 300.0f ), r );
}

TEST_F( GroupObjectTest, TouchFocusKeepsOneEntryPerObjectAndTheLatestWins )
{
	StageObject& stage = Stage();
	TestShape* a = AddShape( "a" );
	TestShape* b = AddShape( "b" );
	const uintptr_t id1 = 101, id2 = 202;

	stage.SetFocus( a, id1 );
	stage.SetFocus( a, id2 );
	EXPECT_EQ( 1, stage.NumFocusObjects() );
	EXPECT_EQ( id2, a->GetFocusId() );
	EXPECT_EQ( nullptr, stage.GetFocus( id1 ) );
	EXPECT_EQ( a, stage.GetFocus( id2 ) );

	stage.SetFocus( nullptr, id2 );
	EXPECT_EQ( 0, stage.NumFocusObjects() );
	EXPECT_EQ( 0u, a->GetFocusId() );
	EXPECT_EQ( nullptr, stage.GetFocus( id2 ) );

	stage.SetFocus( a, id1 );
	stage.SetFocus( b, id1 );
	EXPECT_EQ( b, stage.GetFocus( id1 ) ) << "given focus later";

	stage.SetFocus( a, 0 );
	EXPECT_EQ( 0u, a->GetFocusId() );
	EXPECT_EQ( 1, stage.NumFocusObjects() );

	// Entries whose touch was cleared elsewhere are forgotten by the next query.
	b->SetFocusId( 0 );
	EXPECT_EQ( nullptr, stage.GetFocus( id1 ) );
	EXPECT_EQ( 0, stage.NumFocusObjects() );

	EXPECT_EQ( nullptr, stage.GetFocus( 0 ) );
	stage.SetFocus( nullptr, 0 ); // changes nothing
	EXPECT_EQ( 0, stage.NumFocusObjects() );
}

TEST_F( GroupObjectTest, DeletedObjectsLeaveTheFocus )
{
	StageObject& stage = Stage();
	TestShape* a = AddShape( "a" );
	stage.SetFocus( a, 7 );
	stage.SetGlobalFocus( a );
	stage.DeleteChildAt( stage.Find( a ) );
	EXPECT_EQ( nullptr, stage.GetGlobalFocus() );
	EXPECT_EQ( 0, stage.NumFocusObjects() );
}

TEST_F( GroupObjectTest, HandleScopesTellGroupsFromOtherObjects )
{
	ObjectHandleKind& displayKind = GetDisplayObjectHandleKind();
	ObjectHandleKind& groupKind = GetGroupObjectHandleKind();
	TestGroup* group = AddGroup( "g" );
	TestShape* shape = AddShape( "s" );

	ObjectHandleScope scope;
	ObjectHandle g = scope.Store( static_cast< DisplayObject* >( group ), displayKind );
	ObjectHandle s = scope.Store( static_cast< DisplayObject* >( shape ), displayKind );
	EXPECT_EQ( static_cast< DisplayObject* >( group ), ObjectHandleScope::Resolve( g, groupKind ) );
	EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( s, groupKind ) );
	EXPECT_EQ( static_cast< DisplayObject* >( shape ), ObjectHandleScope::Resolve( s, displayKind ) );
}

// A chain of groups in the stage, one inside the other: chain[k] sits at level k + 1.
std::vector< GroupObject* >
MakeChain( GroupObject& top, S32 length )
{
	std::vector< GroupObject* > chain;
	GroupObject* parent = &top;
	for ( S32 i = 0; i < length; i++ )
	{
		GroupObject* g = new TestGroup( "level" );
		EXPECT_TRUE( parent->Insert( -1, g, false ) ) << "level " << i + 1;
		chain.push_back( g );
		parent = g;
	}
	return chain;
}

TEST_F( GroupObjectTest, InsertionsStopAtTheMaximumDepth )
{
	const S32 kMax = GroupObject::kMaxDepth;
	std::vector< GroupObject* > chain = MakeChain( Stage(), kMax );
	GroupObject& deepest = *chain.back();

	// Nothing goes below the deepest level, new or moved.
	TestShape* leaf = AddShape( "leaf" );
	EXPECT_EQ( GroupObject::kNestingTooDeep, deepest.CheckNesting( *leaf ) );
	EXPECT_FALSE( deepest.Insert( -1, leaf, false ) );
	EXPECT_EQ( &Stage(), leaf->GetParent() );
	EXPECT_TRUE( chain[kMax - 2]->Insert( -1, leaf, false ) ) << "one level up has room";

	// An ancestor never goes into its descendant, however far down.
	EXPECT_EQ( GroupObject::kNestingCycle, deepest.CheckNesting( *chain[0] ) );
	EXPECT_EQ( GroupObject::kNestingCycle, chain[0]->CheckNesting( *chain[0] ) );
	EXPECT_FALSE( deepest.Insert( -1, chain[0], false ) );
	EXPECT_EQ( &Stage(), chain[0]->GetParent() );

	// The whole chain one level down is too deep, until its two bottom levels went (with
	// the shape, which sat one level up).
	TestGroup* holder = AddGroup( "holder" );
	EXPECT_FALSE( holder->Insert( -1, chain[0], false ) );
	GroupObject* cut = chain[kMax - 2];
	delete chain[kMax - 3]->Release( chain[kMax - 3]->Find( cut ) );
	EXPECT_TRUE( holder->Insert( -1, chain[0], false ) );
	EXPECT_EQ( holder, chain[0]->GetParent() );

	// The walks pass down the deepest tree allowed.
	EXPECT_EQ( "bottom", ChildNames( *AddShape( "bottom", chain[kMax - 3] )->GetParent() ) );
	Walk();
	GetDisplay().Render();
}

TEST_F( GroupObjectTest, TheDepthCheckSeesTheTrueHeightAfterRemovals )
{
	// Subtrees of known height h (levels below their top), built and pruned in different
	// ways: a group whose children sit at level kMax - h takes them, one a level lower
	// does not.
	const S32 kMax = GroupObject::kMaxDepth;
	std::vector< GroupObject* > levels = MakeChain( Stage(), kMax );

	struct Case
	{
		const char* name;
		S32 height;
		std::function< DisplayObject*() > make;
	};
	const Case kCases[] =
	{
		{ "a shape", 0, [&] { return static_cast< DisplayObject* >( AddShape( "s" ) ); } },
		{ "an empty group", 0, [&] { return static_cast< DisplayObject* >( AddGroup( "g" ) ); } },
		{ "a chain of three with a shape", 3, [&] {
			std::vector< GroupObject* > c = MakeChain( Stage(), 3 );
			AddShape( "s", c.back() );
			return static_cast< DisplayObject* >( c[0] );
		} },
		{ "branches of 2 and 4, the longer cut to 2", 2, [&] {
			TestGroup* g = AddGroup( "g" );
			MakeChain( *g, 2 );
			std::vector< GroupObject* > longer = MakeChain( *g, 4 );
			delete longer[1]->Release( 0 );
			return static_cast< DisplayObject* >( g );
		} },
		{ "a group emptied", 0, [&] {
			TestGroup* g = AddGroup( "g" );
			MakeChain( *g, 6 );
			g->DeleteChildAt( 0 );
			return static_cast< DisplayObject* >( g );
		} },
		{ "a branch moved to the bottom of its sibling", 5, [&] {
			TestGroup* g = AddGroup( "g" );
			std::vector< GroupObject* > a = MakeChain( *g, 2 );
			std::vector< GroupObject* > b = MakeChain( *g, 3 );
			a.back()->Insert( -1, b[0], false ); // g > a0 > a1 > b0 > b1 > b2
			return static_cast< DisplayObject* >( g );
		} },
		{ "cut, measured, cut again and grown", 3, [&] {
			TestGroup* g = AddGroup( "g" );
			std::vector< GroupObject* > c = MakeChain( *g, 5 );
			c[2]->DeleteChildAt( 0 ); // g > c0 > c1 > c2
			EXPECT_EQ( GroupObject::kNestingTooDeep, levels.back()->CheckNesting( *g ) ); // measured
			c[1]->DeleteChildAt( 0 ); // g > c0 > c1
			AddShape( "s", c[1] ); // g > c0 > c1 > s
			return static_cast< DisplayObject* >( g );
		} },
	};
	for ( const Case& c : kCases )
	{
		SCOPED_TRACE( c.name );
		DisplayObject* subtree = c.make();
		// levels[k] is at level k + 1: its children at k + 2, their bottom at k + 2 + h.
		GroupObject& fits = *levels[kMax - 2 - c.height];
		GroupObject& tooDeep = *levels[kMax - 1 - c.height];
		EXPECT_EQ( GroupObject::kNestingAllowed, fits.CheckNesting( *subtree ) );
		EXPECT_EQ( GroupObject::kNestingTooDeep, tooDeep.CheckNesting( *subtree ) );
		EXPECT_FALSE( tooDeep.Insert( -1, subtree, false ) );
		EXPECT_TRUE( fits.Insert( -1, subtree, false ) );
		EXPECT_EQ( &fits, subtree->GetParent() );
		fits.DeleteChildAt( fits.Find( subtree ) );
	}
}

TEST_F( GroupObjectTest, RandomInsertionsMovesAndRemovalsKeepTheOrderOfAPlainList )
{
	// A seeded mix of every way children come and go, checked against a plain list: new
	// children at any index, moves within the group (to the front, the back, anywhere),
	// children taken out by index and by pointer (moved to another group), deletions, and
	// frame walks between them. The order is read by index only now and then, so that
	// removals pile up between reads as they do in a game removing objects in a loop. The
	// group grows to thousands of children (many leaves, several levels of the tree),
	// changes at that size, and shrinks back to none.
	TestGroup* group = AddGroup( "g" );
	TestGroup* other = AddGroup( "other" );
	std::vector< DisplayObject* > model;
	U32 seed = 12345;
	auto next = [&seed]( U32 n ) { seed = seed * 1664525u + 1013904223u; return n ? ( seed >> 8 ) % n : 0u; };
	int made = 0;
	auto check = [&]( int step )
	{
		ASSERT_EQ( (S32)model.size(), group->NumChildren() ) << "step " << step;
		for ( S32 i = 0; i < (S32)model.size(); ++i )
		{
			ASSERT_EQ( model[i], &group->ChildAt( i ) ) << "step " << step << " index " << i;
			ASSERT_EQ( i, group->Find( model[i] ) ) << "step " << step;
		}
	};
	enum Phase { kGrow, kChange, kShrink };
	for ( int step = 0; step < 40000; ++step )
	{
		const Phase phase = ( step < 12000 ) ? kGrow : ( step < 16000 ? kChange : kShrink );
		const S32 n = (S32)model.size();
		if ( kShrink == phase && 0 == n ) { break; }
		U32 op = ( n < 4 && kShrink != phase ) ? 0 : next( 8 );
		if ( kGrow == phase && op > 1 && next( 4 ) ) { op = 0; }
		if ( kShrink == phase && ( op <= 1 || n < 4 ) ) { op = 4 + next( 2 ); }
		if ( op >= 6 && n > 500 && next( 8 ) ) { op = 2; } // a large group walked and read now and then
		if ( op <= 1 )
		{
			// A new child: appended, first, or anywhere (indexes past the end append).
			const S32 kinds[] = { -1, 0, (S32)next( n + 2 ) };
			const S32 index = kinds[next( 3 )];
			TestShape* shape = new TestShape( ( "s" + std::to_string( made++ ) ).c_str() );
			ASSERT_TRUE( group->Insert( index, shape, false ) );
			model.insert( ( index < 0 || index >= n ) ? model.end() : model.begin() + index, shape );
		}
		else if ( op == 2 )
		{
			// A move within the group, by the insertion rule.
			DisplayObject* child = model[next( n )];
			const S32 kinds[] = { -1, 0, (S32)next( n + 1 ) };
			const S32 to = kinds[next( 3 )];
			const S32 from = (S32)( std::find( model.begin(), model.end(), child ) - model.begin() );
			S32 c = ( to < 0 || to >= n ) ? n : to;
			ASSERT_TRUE( group->Insert( to, child, false ) );
			if ( c != from )
			{
				model.erase( model.begin() + from );
				if ( from < c ) { --c; }
				model.insert( model.begin() + c, child );
			}
		}
		else if ( op == 3 )
		{
			// Taken out by pointer: into another group, then deleted there.
			DisplayObject* child = model[next( n )];
			ASSERT_TRUE( group->Holds( child ) );
			ASSERT_TRUE( other->Insert( -1, child, false ) );
			EXPECT_FALSE( group->Holds( child ) );
			model.erase( std::find( model.begin(), model.end(), child ) );
			other->DeleteChildAt( 0 );
		}
		else if ( op == 4 )
		{
			const S32 index = (S32)next( n );
			DisplayObject* child = group->Release( index );
			ASSERT_EQ( model[index], child );
			model.erase( model.begin() + index );
			delete child;
		}
		else if ( op == 5 )
		{
			// The first or the last, as a queue or a stack of objects goes.
			const S32 index = next( 2 ) ? 0 : n - 1;
			group->DeleteChildAt( index );
			model.erase( model.begin() + index );
		}
		else if ( op == 6 )
		{
			Walk();
		}
		else
		{
			check( step );
		}
		// Nobody else is listed, and a pointer this group does not hold is not found.
		if ( ! model.empty() ) { ASSERT_TRUE( group->Holds( model[next( (U32)model.size() )] ) ); }
		EXPECT_EQ( -1, group->Find( other ) );
	}
	check( -1 );
	EXPECT_EQ( 0, group->NumChildren() );
	for ( int i = 0; i < 3000; ++i ) { model.push_back( AddShape( "m", group ) ); }
	check( -2 );
	while ( ! model.empty() )
	{
		// Emptied from the middle out, then read once.
		DisplayObject* child = model[model.size() / 2];
		other->Insert( -1, child, false );
		model.erase( model.begin() + model.size() / 2 );
	}
	check( -3 );
	EXPECT_EQ( 0, group->NumChildren() );
}

} // namespace

namespace GroupTreeModel
{

// Node sizes small enough that a few hundred children reach five levels and more.
constexpr GroupObject::TreeShape kLeavesOf2 = GroupObject::ShapeFor( 2, 4 );
constexpr GroupObject::TreeShape kLeavesOf3 = GroupObject::ShapeFor( 3, 5 );
constexpr GroupObject::TreeShape kLeavesOf4 = GroupObject::ShapeFor( 4, 4 );
constexpr GroupObject::TreeShape kInnerOf7 = GroupObject::ShapeFor( 2, 7 );

// The ways a group's children change, read and are found.
enum Op
{
	kInsertAt, // a new child at a random index (past the end appends)
	kAppend,
	kReleaseAt, // taken out by index, then deleted
	kDeleteAt,
	kTakenByAnother, // taken out by pointer: inserted into another group
	kToFront,
	kToBack,
	kMoveTo, // a child of the group inserted again at a random index
	kReadAt,
	kFind,
	kWalk,
	kOpCount
};

// How a round picks its operations: mostly at the ends or anywhere.
enum Mix { kAnywhere, kAtTheFront, kAtTheBack };

} // namespace GroupTreeModel

namespace
{

TEST_F( GroupObjectTest, SmallNodesCrossEveryDepthAndKeepTheOrderOfAPlainList )
{
	// Groups with small nodes grow from nothing to several levels of inner nodes, change
	// at that size and shrink back to nothing, by seeded random operations of every kind,
	// mostly at the front, at the back or anywhere. After each operation the tree keeps its
	// rules (the counts of each inner node are what its nodes hold, the leaves linked in
	// order) and the group answers what a plain list of the children holds: its size, the
	// children read by index and the indexes found. One round of each shape deletes the
	// group while it is at its largest.
	using namespace GroupTreeModel;
	struct Shape
	{
		const char* name;
		const GroupObject::TreeShape& tree;
		S32 size; // the children a round grows to
		S32 levels; // the levels it must reach
	};
	const Shape kShapes[] =
	{
		{ "leaves of 2, inner nodes of 4", kLeavesOf2, 600, 6 },
		{ "leaves of 3, inner nodes of 5", kLeavesOf3, 600, 5 },
		{ "leaves of 4, inner nodes of 4", kLeavesOf4, 600, 5 },
		{ "leaves of 2, inner nodes of 7", kInnerOf7, 600, 4 },
	};
	U32 seed = 2024;
	auto next = [&seed]( U32 n ) { seed = seed * 1664525u + 1013904223u; return n ? ( seed >> 8 ) % n : 0u; };
	TestGroup* other = AddGroup( "other" );
	int made = 0;
	for ( const Shape& shape : kShapes )
	for ( Mix mix : { kAnywhere, kAtTheFront, kAtTheBack } )
	for ( bool deleteWhenLargest : { false, true } )
	{
		SCOPED_TRACE( std::string( shape.name ) + ", mix " + std::to_string( mix ) + ( deleteWhenLargest ? ", deleted" : "" ) );
		GroupObject* group = new GroupObject( nullptr, nullptr, shape.tree );
		ASSERT_TRUE( Stage().Insert( -1, group, false ) );
		std::vector< DisplayObject* > model;
		std::vector< bool > grownThrough( 16 ), shrunkThrough( 16 );
		S32 deepest = 0;
		enum Phase { kGrow, kChange, kShrink } phase = kGrow;
		int changes = 0;
		for ( int step = 0; ; ++step )
		{
			const S32 n = (S32)model.size();
			if ( kGrow == phase && n >= shape.size ) { phase = kChange; }
			if ( kChange == phase && ++changes > shape.size )
			{
				if ( deleteWhenLargest ) { break; }
				phase = kShrink;
			}
			if ( kShrink == phase && 0 == n ) { break; }

			// Insertions two times in three while growing, removals while shrinking, and
			// otherwise any operation; at the front or the back, the ends themselves.
			U32 op = next( kOpCount );
			const bool adding = ( kInsertAt == op || kAppend == op );
			const bool removing = ( kReleaseAt <= op && op <= kTakenByAnother );
			if ( kGrow == phase && removing && next( 3 ) ) { op = next( 2 ) ? kInsertAt : kAppend; }
			if ( kShrink == phase && adding && next( 3 ) ) { op = kReleaseAt + next( 3 ); }
			if ( 0 == n && ! adding ) { op = kAppend; }
			auto pick = [&]( U32 range ) -> S32
			{
				// An index in 0..range - 1, near the front or the back for those mixes.
				if ( 0 == range ) { return 0; }
				const U32 near = std::min< U32 >( range, 3 );
				if ( kAtTheFront == mix && next( 4 ) ) { return (S32)next( near ); }
				if ( kAtTheBack == mix && next( 4 ) ) { return (S32)( range - 1 - next( near ) ); }
				return (S32)next( range );
			};

			std::string what;
			switch ( op )
			{
				case kInsertAt:
				case kAppend:
				{
					// Any index past the end appends, a negative one too.
					const S32 index = ( kAppend == op ) ? ( next( 2 ) ? -1 : n + (S32)next( 3 ) ) : pick( (U32)n + 1 );
					TestShape* child = new TestShape( ( "c" + std::to_string( made++ ) ).c_str() );
					what = "insert at " + std::to_string( index );
					ASSERT_TRUE( group->Insert( index, child, false ) ) << what;
					model.insert( ( index < 0 || index >= n ) ? model.end() : model.begin() + index, child );
					break;
				}
				case kReleaseAt:
				{
					const S32 index = pick( (U32)n );
					what = "release at " + std::to_string( index );
					DisplayObject* child = group->Release( index );
					ASSERT_EQ( model[index], child ) << what;
					EXPECT_EQ( nullptr, child->GetParent() ) << what;
					model.erase( model.begin() + index );
					delete child;
					break;
				}
				case kDeleteAt:
				{
					const S32 index = pick( (U32)n );
					what = "delete at " + std::to_string( index );
					group->DeleteChildAt( index );
					model.erase( model.begin() + index );
					break;
				}
				case kTakenByAnother:
				{
					const S32 index = pick( (U32)n );
					what = "taken by another group from " + std::to_string( index );
					DisplayObject* child = model[index];
					ASSERT_TRUE( other->Insert( -1, child, false ) ) << what;
					EXPECT_FALSE( group->Holds( child ) ) << what;
					model.erase( model.begin() + index );
					other->DeleteChildAt( other->Find( child ) );
					break;
				}
				case kToFront:
				case kToBack:
				case kMoveTo:
				{
					const S32 from = pick( (U32)n );
					DisplayObject* child = model[from];
					S32 to = ( kToFront == op ) ? -1 : ( kToBack == op ? 0 : pick( (U32)n + 1 ) );
					what = "move from " + std::to_string( from ) + " to " + std::to_string( to );
					ASSERT_TRUE( group->Insert( to, child, false ) ) << what;
					// Taken out first: an index after the old place counts one less; its own
					// index leaves it where it is.
					S32 c = ( to < 0 || to >= n ) ? n : to;
					if ( c != from )
					{
						model.erase( model.begin() + from );
						if ( from < c ) { --c; }
						model.insert( model.begin() + c, child );
					}
					break;
				}
				case kReadAt:
				{
					const S32 index = pick( (U32)n );
					what = "read at " + std::to_string( index );
					ASSERT_EQ( model[index], &group->ChildAt( index ) ) << what;
					break;
				}
				case kFind:
				{
					const S32 index = pick( (U32)n );
					what = "find " + std::to_string( index );
					ASSERT_TRUE( group->Holds( model[index] ) ) << what;
					ASSERT_EQ( index, group->Find( model[index] ) ) << what;
					ASSERT_EQ( -1, group->Find( other ) ) << what;
					ASSERT_FALSE( group->Holds( other ) ) << what;
					break;
				}
				default:
					what = "walk";
					Walk();
					break;
			}

			const std::string fault = group->TreeFault();
			ASSERT_EQ( "", fault ) << "step " << step << ": " << what;
			ASSERT_EQ( (S32)model.size(), group->NumChildren() ) << "step " << step << ": " << what;
			if ( ! model.empty() )
			{
				// One read at random after each step, the whole list now and then.
				const S32 index = (S32)next( (U32)model.size() );
				ASSERT_EQ( model[index], &group->ChildAt( index ) ) << "step " << step << ": " << what << ", index " << index;
				if ( 0 == step % 16 )
				{
					for ( S32 i = 0; i < (S32)model.size(); ++i )
					{
						ASSERT_EQ( model[i], &group->ChildAt( i ) ) << "step " << step << ": " << what << ", index " << i;
					}
				}
			}
			const S32 levels = group->TreeLevels();
			ASSERT_LT( levels, 16 );
			deepest = std::max( deepest, levels );
			( kShrink == phase ? shrunkThrough : grownThrough )[levels] = true;
		}
		EXPECT_GE( deepest, shape.levels );
		for ( S32 level = 0; level <= deepest; ++level )
		{
			EXPECT_TRUE( grownThrough[level] ) << "grew through level " << level;
			if ( ! deleteWhenLargest ) { EXPECT_TRUE( shrunkThrough[level] ) << "shrank through level " << level; }
		}
		if ( deleteWhenLargest ) { Stage().DeleteChildAt( Stage().Find( group ) ); }
		else { ASSERT_EQ( 0, group->NumChildren() ); Stage().DeleteChildAt( Stage().Find( group ) ); }
		CallLog().clear();
	}
}

TEST_F( GroupObjectTest, AnEngineSizedTreeKeepsItsRulesPastThreeLevels )
{
	// The engine's node sizes: 140 000 children appended in order need three levels of inner
	// nodes, and moves to the back then split inner nodes whose parents are full. The tree
	// keeps its rules at each stage and reads back in order.
	using namespace GroupTreeModel;
	GroupObject* group = new GroupObject( nullptr, nullptr );
	ASSERT_TRUE( Stage().Insert( -1, group, false ) );
	std::vector< DisplayObject* > model;
	for ( int i = 0; i < 140000; ++i )
	{
		model.push_back( new TestShape( "c" ) );
		group->Insert( -1, model.back(), false );
	}
	EXPECT_EQ( 3, group->TreeLevels() );
	ASSERT_EQ( "", group->TreeFault() ) << "appended";
	// The order after the moves: the children moved, the last moved first, then the others
	// in their first order.
	U32 seed = 99;
	std::vector< int > lastMove( model.size(), -1 );
	std::vector< size_t > moved;
	for ( int i = 0; i < 60000; ++i )
	{
		seed = seed * 1664525u + 1013904223u;
		const size_t k = ( seed >> 8 ) % model.size();
		group->Insert( 0, model[k], false );
		lastMove[k] = i;
		moved.push_back( k );
		if ( 0 == i % 20000 ) { ASSERT_EQ( "", group->TreeFault() ) << "move " << i; }
	}
	ASSERT_EQ( "", group->TreeFault() ) << "moved";
	std::vector< DisplayObject* > order;
	for ( int i = (int)moved.size() - 1; i >= 0; --i )
	{
		if ( lastMove[moved[i]] == i ) { order.push_back( model[moved[i]] ); }
	}
	for ( size_t k = 0; k < model.size(); ++k )
	{
		if ( lastMove[k] < 0 ) { order.push_back( model[k] ); }
	}
	ASSERT_EQ( (S32)order.size(), group->NumChildren() );
	for ( S32 i = 0; i < (S32)order.size(); ++i ) { ASSERT_EQ( order[i], &group->ChildAt( i ) ) << i; }
	for ( S32 i = 0; i < 20000; ++i )
	{
		seed = seed * 1664525u + 1013904223u;
		const S32 at = (S32)( ( seed >> 8 ) % order.size() );
		ASSERT_EQ( order[at], &group->ChildAt( at ) ) << at;
		ASSERT_EQ( at, group->Find( order[at] ) );
	}
	Stage().DeleteChildAt( Stage().Find( group ) );
}

TEST_F( GroupObjectTest, WhatAGroupKeepsFollowsItsChildrenNotTheRunsLength )
{
	// Patterns a game repeats every frame for a long run, with no read by index between
	// the changes, on a group of one leaf and of many: what the group's list keeps stays
	// within a few dozen bytes a child, and its order is a plain list's.
	struct Case
	{
		const char* name;
		// One round on the group and its model; other is a second group.
		std::function< void( GroupObject&, GroupObject&, std::vector< DisplayObject* >&, U32 ) > round;
	};
	size_t size = 0; // the children a round starts with
	auto front = []( GroupObject& g, std::vector< DisplayObject* >& model, DisplayObject* child )
	{
		g.Insert( -1, child, false );
		model.erase( std::find( model.begin(), model.end(), child ) );
		model.push_back( child );
	};
	const Case kCases[] =
	{
		{ "depth sort behind a fixed first child", [&]( GroupObject& g, GroupObject&, std::vector< DisplayObject* >& model, U32 round )
		{
			std::vector< DisplayObject* > sorted( model.begin() + 1, model.end() );
			std::rotate( sorted.begin(), sorted.begin() + round % sorted.size(), sorted.end() );
			for ( DisplayObject* child : sorted ) { front( g, model, child ); }
		} },
		{ "to the back and the front", [&]( GroupObject& g, GroupObject&, std::vector< DisplayObject* >& model, U32 round )
		{
			for ( U32 k = 0; k < 50; ++k )
			{
				DisplayObject* child = model[( round * 31 + k * 17 ) % model.size()];
				if ( k % 2 ) { front( g, model, child ); continue; }
				g.Insert( 0, child, false );
				model.erase( std::find( model.begin(), model.end(), child ) );
				model.insert( model.begin(), child );
			}
		} },
		{ "a queue through another group", [&]( GroupObject& g, GroupObject& other, std::vector< DisplayObject* >& model, U32 )
		{
			for ( U32 k = 0; k < 50; ++k )
			{
				other.Insert( -1, model.front(), false );
				model.erase( model.begin() );
				DisplayObject* back = &other.ChildAt( 0 );
				g.Insert( -1, back, false );
				model.push_back( back );
			}
		} },
		{ "the backward filter, then as many new ones", [&]( GroupObject& g, GroupObject&, std::vector< DisplayObject* >& model, U32 round )
		{
			for ( S32 i = (S32)model.size() - 1; i >= 0; --i )
			{
				if ( ( i + round ) % 3 ) { continue; }
				g.DeleteChildAt( i );
				model.erase( model.begin() + i );
			}
			while ( model.size() < size )
			{
				// The model takes the index asked for (0 to the end), not where the group put it.
				TestShape* shape = new TestShape( "n" );
				const size_t index = model.size() * round % ( model.size() + 1 );
				g.Insert( (S32)index, shape, false );
				model.insert( model.begin() + index, shape );
			}
		} },
	};
	for ( size_t children : { 40, 3000 } )
	for ( const Case& c : kCases )
	{
		SCOPED_TRACE( std::string( c.name ) + ", " + std::to_string( children ) + " children" );
		size = children;
		TestGroup* group = AddGroup( "g" );
		TestGroup* other = AddGroup( "other" );
		std::vector< DisplayObject* > model;
		for ( size_t i = 0; i < size; ++i ) { model.push_back( AddShape( "s", group ) ); }
		for ( int i = 0; i < 50; ++i ) { AddShape( "o", other ); }
		for ( U32 round = 0; round < ( size < 1000 ? 300u : 40u ); ++round )
		{
			c.round( *group, *other, model, round );
			Walk();
			ASSERT_EQ( "", group->TreeFault() ) << "round " << round;
			ASSERT_LE( group->ListBytes(), 80 * (size_t)group->NumChildren() + 8192 ) << "round " << round;
		}
		ASSERT_EQ( (S32)model.size(), group->NumChildren() );
		for ( S32 i = 0; i < (S32)model.size(); ++i ) { ASSERT_EQ( model[i], &group->ChildAt( i ) ) << i; }
	}
}

TEST_F( GroupObjectTest, StageChainLinksAfterTheStage )
{
	StageObject& stage = Stage();
	StageObject* pushed = new StageObject( nullptr, GetDisplay().GetScene() );
	StageObject* another = new StageObject( nullptr, GetDisplay().GetScene() );
	stage.LinkNext( pushed );
	stage.LinkNext( another );
	EXPECT_EQ( another, stage.GetNextStage() );
	EXPECT_EQ( pushed, another->GetNextStage() );
	EXPECT_TRUE( stage.IsCurrentStage() );
	EXPECT_FALSE( pushed->IsCurrentStage() );
	EXPECT_EQ( another, stage.UnlinkNext() );
	EXPECT_EQ( pushed, stage.GetNextStage() );
	delete another;
	// pushed is deleted with the stage.
}

} // namespace
