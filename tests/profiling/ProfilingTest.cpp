// Frame profiles (the open chain, end markers, the timings table read from Lua) and the
// process-wide sums.
#include "Core/Rtt_Time.h"
#include "Profiling/Rtt_Profiling.h"
#include "Profiling/Rtt_ProfilingScope.h"
#include "Profiling/Rtt_ProfilingSum.h"
#include "Profiling/Rtt_ProfilingSumScope.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <map>
#include <string>
#include <vector>

using namespace Rtt;

namespace
{

// The profiler's clock in tests: whole milliseconds set by the test.
U64 sNowMs = 0;
// Converts on every call, so time in a test moves only when sNowMs is assigned. sNowMs keeps its
// value from one test to the next, which is why tests set it before timed entries or check only
// differences.
U64 FakeClock() { return Rtt_MillisecondsToAbsolute( sNowMs ); }

struct LuaState
{
	// Owned by this holder and closed in the destructor. Keep the holder a local and don't copy
	// it, because two holders would close the same state.
	lua_State* L = luaL_newstate();
	~LuaState() { lua_close( L ); }
};

// A Lua array flattened to text, so that a whole expected table can be compared in one EXPECT_EQ.
typedef std::vector<std::string> Layout;

// Each value of t[1..count] as text: strings as themselves, false as "false", numbers in
// decimal, listeners by the names given, nil as "nil". Also checks that nothing follows.
Layout ReadLayout( lua_State* L, int count, const std::map<const void*, std::string>& names )
{
	Layout out;
	// Runs one index past count: the extra pass reads the slot that has to be nil. With count 0 it
	// checks just t[1].
	for ( int i = 1; i <= count + 1; i++ )
	{
		// The table must sit at absolute stack index 1. The value read is pushed on top, examined
		// as -1 and popped at the end of the pass, so the table stays at 1.
		lua_rawgeti( L, 1, i );
		std::string text;
		switch ( lua_type( L, -1 ) )
		{
			// The pointer belongs to Lua, so the text is copied into a std::string before the
			// value is popped.
			case LUA_TSTRING: text = lua_tostring( L, -1 ); break;
			case LUA_TBOOLEAN: text = lua_toboolean( L, -1 ) ? "true" : "false"; break;
			// Goes through an integer so that 2000.0 reads "2000" and not "2000.000000"; a
			// fraction would be cut off.
			case LUA_TNUMBER: text = std::to_string( (long long)lua_tonumber( L, -1 ) ); break;
			case LUA_TLIGHTUSERDATA:
			{
				// Listeners are matched by address alone. One missing from the map becomes visible
				// text that fails the comparison instead of passing unnoticed.
				auto found = names.find( lua_touserdata( L, -1 ) );
				text = ( found != names.end() ) ? found->second : "unknown listener";
				break;
			}
			case LUA_TNIL: text = "nil"; break;
			default: text = lua_typename( L, lua_type( L, -1 ) ); break;
		}
		lua_pop( L, 1 );
		if ( i <= count ) { out.push_back( text ); }
		else { EXPECT_EQ( "nil", text ) << "a value after the answered last index"; }
	}
	return out;
}

// Reads a profile's timings into a fresh table.
Layout Timings( const Profile* profile, int* answer = nullptr )
{
	// Empty on purpose: profiles read through this helper hold no listeners, and one that did
	// would show as "unknown listener".
	static const std::map<const void*, std::string> kNoNames;
	LuaState lua;
	lua_newtable( lua.L );
	int count = profile->GetTimings( lua.L );
	if ( answer ) { *answer = count; }
	// Only the table may remain, so GetTimings has to pop whatever it pushes.
	EXPECT_EQ( 1, lua_gettop( lua.L ) );
	return ReadLayout( lua.L, count, kNoNames );
}

// Stand-ins for Lua listeners: only their addresses matter.
char kTableA, kTableB, kTableC, kFunctionF, kFunctionG;

} // anonymous namespace

TEST( ProfilingEntry, KindsAndAccessors )
{
	const struct { ProfilingEntry entry; S32 kind; const char* label; const void* listener; } cases[] =
	{
		{ ProfilingEntry( "Run sprite player" ), ProfilingEntry::kLabel, "Run sprite player", nullptr },
		{ ProfilingEntry( &kTableA, true ), ProfilingEntry::kTableListener, nullptr, &kTableA },
		{ ProfilingEntry( &kFunctionF, false ), ProfilingEntry::kFunctionListener, nullptr, &kFunctionF },
		{ ProfilingEntry::EndMarker( "render" ), ProfilingEntry::kLabel, "render", nullptr },
	};
	for ( const auto& c : cases )
	{
		EXPECT_EQ( c.kind, c.entry.GetKind() );
		EXPECT_EQ( c.label, c.entry.GetLabel() );
		EXPECT_EQ( c.listener, c.entry.GetListener() );
	}
	// A marker has the same kind as a plain label, so IsEndMarker is what tells the two apart, and
	// it holds even when the marker has no name.
	EXPECT_TRUE( ProfilingEntry::EndMarker( nullptr ).IsEndMarker() );
	EXPECT_FALSE( ProfilingEntry( "x" ).IsEndMarker() );
}

TEST( Profiling, ProfilesByNameAndId )
{
	Profiling profiling;
	// A new Profiling already holds "update" at index 0 and "render" at index 1, so the first
	// profile allocated afterwards gets index 2.
	EXPECT_EQ( 2, profiling.GetProfileCount() );
	EXPECT_EQ( profiling.GetProfile( profiling.GetUpdateIndex() ), profiling.FindProfile( "update" ) );
	EXPECT_EQ( profiling.GetProfile( profiling.GetRenderIndex() ), profiling.FindProfile( "render" ) );
	EXPECT_EQ( 0, profiling.GetUpdateIndex() );
	EXPECT_EQ( 1, profiling.GetRenderIndex() );

	EXPECT_EQ( 2, profiling.AllocateProfile( "physics" ) );
	// A name that is already taken is not refused and does not return the old index; it makes a
	// second profile, which FindProfile will not reach by name.
	EXPECT_EQ( 3, profiling.AllocateProfile( "physics" ) );
	EXPECT_EQ( 4, profiling.AllocateProfile( nullptr ) );
	EXPECT_EQ( profiling.GetProfile( 2 ), profiling.FindProfile( "physics" ) ) << "the first of a name";
	EXPECT_STREQ( "physics", profiling.GetProfile( 3 )->GetName() );
	EXPECT_EQ( nullptr, profiling.GetProfile( 4 )->GetName() );
	// Profile 4 has a null name, yet searching for null does not find it.
	EXPECT_EQ( nullptr, profiling.FindProfile( nullptr ) );
	// Names match exactly, including case.
	EXPECT_EQ( nullptr, profiling.FindProfile( "Update" ) );
	EXPECT_EQ( nullptr, profiling.FindProfile( "" ) );

	// The name is the profile's own copy.
	char name[] = "temporary";
	S32 index = profiling.AllocateProfile( name );
	name[0] = 'X';
	EXPECT_STREQ( "temporary", profiling.GetProfile( index )->GetName() );
}

TEST( Profiling, BeginProfileChecksIdAndChain )
{
	Profiling profiling;
	Profile* update = profiling.GetProfile( 0 );
	Profile* render = profiling.GetProfile( 1 );
	// Ids are index + 1. With two profiles the valid ids are 1 and 2, so 0 and 3 are the values
	// just outside the range.
	for ( S32 id : { 0, -1, 3, 100 } )
	{
		EXPECT_EQ( nullptr, profiling.BeginProfile( id ) ) << id;
	}
	EXPECT_EQ( nullptr, profiling.GetInnermost() );

	EXPECT_EQ( update, profiling.BeginProfile( 1 ) );
	EXPECT_EQ( render, profiling.BeginProfile( 2 ) );
	// Both the outer and the innermost open profile are refused, so a profile can occur in the
	// chain only once.
	EXPECT_EQ( nullptr, profiling.BeginProfile( 1 ) ) << "already in the chain";
	EXPECT_EQ( nullptr, profiling.BeginProfile( 2 ) ) << "already in the chain";
	EXPECT_EQ( render, profiling.GetInnermost() );

	// Only the innermost closes.
	profiling.EndProfile( update );
	EXPECT_EQ( render, profiling.GetInnermost() );
	// Ending null leaves render open, which the next line relies on to close it.
	profiling.EndProfile( nullptr );
	profiling.EndProfile( render );
	EXPECT_EQ( update, profiling.GetInnermost() );
	EXPECT_FALSE( profiling.IsOpen( render ) );
	profiling.EndProfile( update );
	EXPECT_EQ( nullptr, profiling.GetInnermost() );

	// A closed profile can be opened again.
	EXPECT_EQ( render, profiling.BeginProfile( 2 ) );
}

TEST( Profiling, TimingsLayoutGroupsListenersUnderHeaders )
{
	Profiling profiling( nullptr, &FakeClock );
	Profile* update = profiling.BeginProfile( 1 );
	ASSERT_NE( nullptr, update );

	const struct { U64 ms; ProfilingEntry entry; } frame[] =
	{
		{ 1000, ProfilingEntry( "Display::Update Begin" ) },
		{ 1002, ProfilingEntry( &kTableA, true ) },
		{ 1003, ProfilingEntry( &kTableB, true ) },
		{ 1004, ProfilingEntry( "FrameEvent" ) },
		{ 1005, ProfilingEntry( &kTableC, true ) }, // the label did not end the run
		{ 1006, ProfilingEntry( &kFunctionF, false ) },
		{ 1007, ProfilingEntry( &kFunctionG, false ) },
		{ 1008, ProfilingEntry( &kTableA, true ) },
		{ 1010, ProfilingEntry( "Display::Update End" ) },
	};
	for ( const auto& step : frame )
	{
		// The clock is set before AddEntry because an entry takes its time when it is added.
		sNowMs = step.ms;
		profiling.AddEntry( update, step.entry );
	}
	profiling.EndProfile( update );

	const std::map<const void*, std::string> names =
	{
		{ &kTableA, "A" }, { &kTableB, "B" }, { &kTableC, "C" }, { &kFunctionF, "F" }, { &kFunctionG, "G" },
	};
	LuaState lua;
	lua_newtable( lua.L );
	int answer = update->GetTimings( lua.L );
	// Every entry takes two values, a name and a time, and so does every header. Nine entries give
	// 18 and three headers give 6, which makes 24.
	EXPECT_EQ( 24, answer );
	// Times are microseconds since the profile's first entry: A at 1002 ms less 1000 ms gives
	// 2000. A header appears where the listener kind differs from that of the last listener, so C
	// gets none after "FrameEvent", while A at 1008 follows function listener G and gets a second
	// "@tableListeners". Headers carry false instead of a time.
	EXPECT_EQ( ( Layout{
		"Display::Update Begin", "0",
		"@tableListeners", "false", "A", "2000", "B", "3000",
		"FrameEvent", "4000",
		"C", "5000",
		"@functionListeners", "false", "F", "6000", "G", "7000",
		"@tableListeners", "false", "A", "8000",
		"Display::Update End", "10000",
	} ), ReadLayout( lua.L, answer, names ) );

	// A listener first in the frame opens with its header too.
	Profile* render = profiling.BeginProfile( 2 );
	sNowMs = 2000;
	profiling.AddEntry( render, ProfilingEntry( &kFunctionF, false ) );
	profiling.EndProfile( render );
	// Clearing the stack puts the new table back at index 1, where both GetTimings and ReadLayout
	// look for it.
	lua_settop( lua.L, 0 );
	lua_newtable( lua.L );
	answer = render->GetTimings( lua.L );
	EXPECT_EQ( ( Layout{ "@functionListeners", "false", "F", "0" } ), ReadLayout( lua.L, answer, names ) );
}

TEST( Profiling, NestedProfileLeavesAnEndMarker )
{
	Profiling profiling( nullptr, &FakeClock );
	Profile* update = profiling.GetProfile( profiling.GetUpdateIndex() );
	Profile* render = profiling.GetProfile( profiling.GetRenderIndex() );

	sNowMs = 100;
	profiling.BeginProfile( 1 );
	profiling.AddEntry( update, ProfilingEntry( "Display::Update Begin" ) );
	// From here render is innermost, so update accepts neither entries nor EndProfile until render
	// is closed.
	profiling.BeginProfile( 2 );
	sNowMs = 101;
	profiling.AddEntry( update, ProfilingEntry( "dropped: update is not innermost" ) );
	profiling.AddEntry( render, ProfilingEntry( "Scene: Begin Render" ) );
	profiling.EndProfile( update ); // not the innermost: nothing happens
	sNowMs = 103;
	profiling.AddEntry( render, ProfilingEntry( "Scene: Swap" ) );
	// Closing render also adds an end marker with its name to update, the profile that becomes
	// innermost again.
	profiling.EndProfile( render );
	sNowMs = 107;
	profiling.AddEntry( update, ProfilingEntry( "Display::Update End" ) );
	profiling.EndProfile( update );

	int answer = 0;
	// The dropped entry leaves no trace: two labels and one marker give 6 values. The last time is
	// 107 - 100 = 7 ms, or 7000.
	EXPECT_EQ( ( Layout{ "Display::Update Begin", "0", "render", "false", "Display::Update End", "7000" } ),
		Timings( update, &answer ) );
	EXPECT_EQ( 6, answer );
	// A nested profile counts from its own first entry, not from its parent's: 103 - 101 = 2 ms,
	// or 2000.
	EXPECT_EQ( ( Layout{ "Scene: Begin Render", "0", "Scene: Swap", "2000" } ), Timings( render ) );
}

TEST( Profiling, EndMarkerOfAHiddenName )
{
	Profiling profiling( nullptr, &FakeClock );
	Profile* outer = profiling.GetProfile( profiling.AllocateProfile( "outer" ) );
	S32 innerIndex = profiling.AllocateProfile( "inner" );
	// Affects the marker left in the enclosing profile: it will carry nil where the name would be.
	profiling.GetProfile( innerIndex )->SetNameIsNotLabel( true );

	// "outer" was allocated at index 2, so its id is 3.
	profiling.BeginProfile( 3 );
	profiling.BeginProfile( innerIndex + 1 );
	profiling.EndProfile( profiling.GetProfile( innerIndex ) );
	sNowMs = 50;
	profiling.AddEntry( outer, ProfilingEntry( "after" ) );
	sNowMs = 53;
	profiling.AddEntry( outer, ProfilingEntry( "later" ) );
	profiling.EndProfile( outer );

	// The marker stores nil for its name and false for its time; times count from the first
	// entry that has one.
	int answer = 0;
	// Since a nil can sit in the middle of the table, readers must go by the returned count and
	// not by Lua's length operator. The marker comes first but has no time, so "after" at 50 ms is
	// the zero point and "later" at 53 ms gives 3000.
	EXPECT_EQ( ( Layout{ "nil", "false", "after", "0", "later", "3000" } ), Timings( outer, &answer ) );
	EXPECT_EQ( 6, answer );
}

TEST( Profiling, EmptyAndRepeatedFrames )
{
	Profiling profiling( nullptr, &FakeClock );
	Profile* update = profiling.GetProfile( 0 );

	// Starts at -1 so that the 0 checked below must have come from GetTimings.
	int answer = -1;
	EXPECT_EQ( Layout{}, Timings( update, &answer ) ) << "never closed";
	EXPECT_EQ( 0, answer );

	profiling.BeginProfile( 1 );
	profiling.EndProfile( update );
	EXPECT_EQ( Layout{}, Timings( update, &answer ) ) << "closed with no entries";
	EXPECT_EQ( 0, answer );

	// Each closed frame replaces the previous one; the frame being recorded is not read.
	for ( U64 frame = 1; frame <= 3; frame++ )
	{
		profiling.BeginProfile( 1 );
		sNowMs = 1000 * frame;
		profiling.AddEntry( update, ProfilingEntry( "Display::Update Begin" ) );
		// Each frame lasts a different time, 1, 2 and then 3 ms, so timings left over from an
		// earlier frame would not match.
		sNowMs += frame;
		profiling.AddEntry( update, ProfilingEntry( "Display::Update End" ) );
		profiling.EndProfile( update );
		// Closing empties the list being recorded; GetTimings reads the finished frame instead.
		EXPECT_EQ( 0, update->GetCurrentEntries().Length() );
		EXPECT_EQ( ( Layout{ "Display::Update Begin", "0", "Display::Update End", std::to_string( 1000 * frame ) } ),
			Timings( update ) );
	}
	profiling.BeginProfile( 1 );
	profiling.AddEntry( update, ProfilingEntry( "unfinished" ) );
	EXPECT_EQ( ( Layout{ "Display::Update Begin", "0", "Display::Update End", "3000" } ), Timings( update ) );

	// Argument 1 that is not a table: nothing is stored.
	LuaState lua;
	lua_pushnumber( lua.L, 1 );
	EXPECT_EQ( 0, update->GetTimings( lua.L ) );
	EXPECT_EQ( 1, lua_gettop( lua.L ) );
}

TEST( Profiling, EntriesAddedOnlyToTheInnermostProfile )
{
	Profiling profiling( nullptr, &FakeClock );
	Profile* update = profiling.GetProfile( 0 );
	// Both calls are ignored: a profile that exists but is not open takes no entries, and a null
	// profile is accepted without effect.
	profiling.AddEntry( update, ProfilingEntry( "not open" ) );
	profiling.AddEntry( nullptr, ProfilingEntry( "no profile" ) );
	EXPECT_EQ( 0, update->GetCurrentEntries().Length() );

	profiling.BeginProfile( 1 );
	sNowMs = 9;
	profiling.AddEntry( update, ProfilingEntry( "open" ) );
	ASSERT_EQ( 1, update->GetCurrentEntries().Length() );
	// An entry keeps the raw clock value in absolute units. Subtracting the first time and
	// converting to microseconds happen when the timings are read.
	EXPECT_EQ( (S64)Rtt_MillisecondsToAbsolute( 9 ), update->GetCurrentEntries()[0].GetTime() );
}

TEST( ProfilingScope, OpensLabelsAndCloses )
{
	Profiling profiling( nullptr, &FakeClock );
	{
		// The scope takes a profile index, unlike BeginProfile, which takes index + 1.
		ProfilingScope update( profiling, profiling.GetUpdateIndex() );
		sNowMs = 10;
		update.AddEntry( "Display::Update Begin" );
		{
			// The inner block makes render's destructor run before update's, which keeps to the
			// rule that only the innermost profile closes.
			ProfilingScope render( profiling, profiling.GetRenderIndex() );
			sNowMs = 11;
			render.AddEntry( "Display::Render Begin" );
			update.AddEntry( "dropped: update is not innermost" );
			sNowMs = 15;
			render.AddEntry( "Display::Render End" );
		}
		sNowMs = 20;
		update.AddEntry( "Display::Update End" );
		EXPECT_EQ( update.GetProfile(), profiling.GetInnermost() );
	}
	EXPECT_EQ( nullptr, profiling.GetInnermost() );
	// Update runs from 10 to 20 ms, giving 10000, with render's marker between its labels. Render
	// runs from 11 to 15 ms, giving 4000.
	EXPECT_EQ( ( Layout{ "Display::Update Begin", "0", "render", "false", "Display::Update End", "10000" } ),
		Timings( profiling.GetProfile( 0 ) ) );
	EXPECT_EQ( ( Layout{ "Display::Render Begin", "0", "Display::Render End", "4000" } ),
		Timings( profiling.GetProfile( 1 ) ) );
}

TEST( Profiling, HookBeginsAndEnds )
{
	Profiling profiling( nullptr, &FakeClock );
	// The hook takes ids, so the index returned by AllocateProfile is raised by one here and
	// lowered again to fetch the profile.
	S32 id = profiling.AllocateProfile( "listeners" ) + 1;
	Profile* profile = profiling.GetProfile( id - 1 );

	Profiling::ProfileHook( 1, true, &profiling );
	Profiling::ProfileHook( id, true, &profiling );
	Profiling::ProfileHook( id, true, &profiling ); // already open: stays once in the chain
	EXPECT_EQ( profile, profiling.GetInnermost() );
	Profiling::ProfileHook( 1, false, &profiling ); // not the innermost
	EXPECT_EQ( profile, profiling.GetInnermost() );
	// One end is enough despite two begins, because the repeated begin was ignored and not
	// counted.
	Profiling::ProfileHook( id, false, &profiling );
	EXPECT_EQ( profiling.GetProfile( 0 ), profiling.GetInnermost() );
	Profiling::ProfileHook( 1, false, &profiling );
	EXPECT_EQ( nullptr, profiling.GetInnermost() );
	// An id out of range and a null context are both ignored, so nothing is opened.
	Profiling::ProfileHook( 99, true, &profiling );
	Profiling::ProfileHook( 1, true, nullptr );
	EXPECT_EQ( nullptr, profiling.GetInnermost() );
	// The repeated begin left just one marker. No entry was timed, so the whole table is that
	// marker's name and false.
	EXPECT_EQ( ( Layout{ "listeners", "false" } ), Timings( profiling.GetProfile( 0 ) ) );
}

namespace
{

// Leaves the process-wide switch off and every sum zeroed for the next test.
struct SumsTest : ::testing::Test
{
	void SetUp() override { ProfilingSum::Enable( false ); ProfilingSum::ResetAll(); }
	void TearDown() override { ProfilingSum::Enable( false ); ProfilingSum::ResetAll(); }
};

} // anonymous namespace

TEST_F( SumsTest, GetSumsListsSumsThatRanNewestFirst )
{
	ProfilingSum a( "a" );
	ProfilingSum idle( "idle" );
	ProfilingSum hidden( "hidden", true );
	// A sum links itself in at the head when constructed, so the list now starts hidden, idle, a.
	EXPECT_EQ( &hidden, ProfilingSum::GetFirst() );

	// Add counts even though the fixture has switched summing off; the switch is checked by Enter,
	// not here.
	a.Add( Rtt_MillisecondsToAbsolute( 3 ) );
	a.Add( Rtt_MillisecondsToAbsolute( 2 ) );
	hidden.Add( Rtt_MillisecondsToAbsolute( 1 ) );
	EXPECT_EQ( 2, a.GetCount() );

	LuaState lua;
	lua_newtable( lua.L );
	int answer = ProfilingSum::GetSums( lua.L );
	EXPECT_EQ( 6, answer );
	// Three values per sum: name, total in microseconds and count. The hidden sum gives nil for
	// its name, idle is skipped because it never ran, and a shows 3 + 2 = 5 ms as 5000 with count
	// 2.
	EXPECT_EQ( ( Layout{ "nil", "1000", "1", "a", "5000", "2" } ), ReadLayout( lua.L, answer, {} ) );

	// Resetting zeroes the sums but does not unlink them; they drop out of GetSums because their
	// count is 0.
	ProfilingSum::ResetAll();
	EXPECT_EQ( 0u, a.GetTotal() );
	EXPECT_EQ( 0, a.GetCount() );
	lua_settop( lua.L, 0 );
	lua_newtable( lua.L );
	EXPECT_EQ( 0, ProfilingSum::GetSums( lua.L ) );
	EXPECT_EQ( Layout{}, ReadLayout( lua.L, 0, {} ) );
}

TEST_F( SumsTest, SumsLeaveTheListWhenDestroyed )
{
	// The list is shared by the whole process and may already hold sums, so the test compares with
	// the head it found instead of expecting null.
	ProfilingSum* before = ProfilingSum::GetFirst();
	{
		ProfilingSum outer( "outer" );
		{
			ProfilingSum inner( "inner" );
			EXPECT_EQ( &outer, inner.GetNext() );
		}
		EXPECT_EQ( &outer, ProfilingSum::GetFirst() );
		EXPECT_EQ( before, outer.GetNext() );
	}
	EXPECT_EQ( before, ProfilingSum::GetFirst() );
}

TEST_F( SumsTest, EnterAndLeaveReportTheOutermost )
{
	ProfilingSum sum( "nesting" );
	EXPECT_FALSE( sum.Enter() ) << "disabled";
	EXPECT_EQ( 0, sum.GetDepth() );

	ProfilingSum::Enable( true );
	// Enter reports true only when the depth goes from 0 to 1, and Leave only when it goes from 1
	// to 0. The last step is a Leave too many: it reports false and the depth stays at 0.
	const struct { bool enter; bool reported; S32 depth; } steps[] =
	{
		{ true, true, 1 }, { true, false, 2 }, { false, false, 1 }, { false, true, 0 }, { false, false, 0 },
	};
	for ( const auto& s : steps )
	{
		EXPECT_EQ( s.reported, s.enter ? sum.Enter() : sum.Leave() );
		EXPECT_EQ( s.depth, sum.GetDepth() );
	}
}

TEST_F( SumsTest, ScopesCountOncePerOutermostScope )
{
	ProfilingSum sum( "section" );
	{
		ProfilingSumScope off( sum ); // disabled: nothing counts
	}
	EXPECT_EQ( 0, sum.GetCount() );

	ProfilingSum::Enable( true );
	{
		// The nested scopes raise the depth to 3, but only the outermost adds to the sum, so
		// recursive code does not count the same time twice.
		ProfilingSumScope outer( sum );
		ProfilingSumScope recursive( sum );
		ProfilingSumScope again( sum );
		EXPECT_EQ( 3, sum.GetDepth() );
	}
	EXPECT_EQ( 1, sum.GetCount() );
	EXPECT_EQ( 0, sum.GetDepth() );
	{
		ProfilingSumScope next( sum );
	}
	EXPECT_EQ( 2, sum.GetCount() );

	// Switched off inside a scope: that scope does not count, and the sum's depth returns to
	// 0 so that later scopes still do.
	{
		ProfilingSumScope interrupted( sum );
		ProfilingSum::Enable( false );
	}
	EXPECT_EQ( 2, sum.GetCount() );
	EXPECT_EQ( 0, sum.GetDepth() );
	{
		// Built while summing is off, so it never entered the sum. Switching on before it ends
		// must not make its destructor count or take the depth below 0.
		ProfilingSumScope startedOff( sum );
		ProfilingSum::Enable( true );
	}
	EXPECT_EQ( 0, sum.GetDepth() );
	{
		// Summing is still on from the block above. The count going from 2 to exactly 3 shows that
		// this scope was outermost and that startedOff added nothing.
		ProfilingSumScope counted( sum );
	}
	EXPECT_EQ( 3, sum.GetCount() );
}
