// Shared and weak pointers: who is disposed and who is freed at each release.
#include "Core/Rtt_SharedPtr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Rtt;

namespace
{

// A use count that records when it disposes its object and when it is deleted.
class RecordingUseCount : public UseCount
{
	public:
		explicit RecordingUseCount( std::vector< std::string >& log ) : fLog( log ) {}
		~RecordingUseCount() override { fLog.push_back( "freed" ); }
		void Dispose() override { fLog.push_back( "disposed" ); }

	private:
		std::vector< std::string >& fLog;
};

typedef std::vector< std::string > Log;

struct Base
{
	static int sLive;
	Base() { ++sLive; }
	virtual ~Base() { --sLive; }
};
int Base::sLive = 0;

struct Derived : Base
{
	int value = 42;
};

} // namespace

TEST( SharedCount, CopiedThreeTimesReleasedFourTimes )
{
	Log log;
	SharedCount* counts[4];
	counts[0] = new SharedCount( new RecordingUseCount( log ) );
	for ( int i = 1; i < 4; i++ ) { counts[i] = new SharedCount( *counts[0] ); }
	EXPECT_EQ( 4, counts[0]->GetUseCount()->GetStrongCount() );
	EXPECT_EQ( 1, counts[0]->GetUseCount()->GetWeakCount() );

	for ( int i = 0; i < 3; i++ )
	{
		delete counts[i];
		EXPECT_TRUE( log.empty() ) << "release " << i + 1;
	}
	delete counts[3];
	EXPECT_EQ( ( Log{ "disposed", "freed" } ), log ); // both at the fourth release
}

TEST( SharedCount, WeakHolderKeepsTheRecordButNotTheObject )
{
	Log log;
	SharedCount* strong = new SharedCount( new RecordingUseCount( log ) );
	WeakCount* weak = new WeakCount( *strong );
	EXPECT_EQ( 2, weak->GetUseCount()->GetWeakCount() );
	EXPECT_TRUE( weak->IsValid() );

	delete strong;
	EXPECT_EQ( ( Log{ "disposed" } ), log );
	EXPECT_FALSE( weak->IsValid() );
	EXPECT_EQ( 0, weak->GetUseCount()->GetStrongCount() );

	// A strong reference is never taken from a disposed record.
	SharedCount revived;
	EXPECT_FALSE( revived.AssignFrom( *weak ) );
	EXPECT_EQ( nullptr, revived.GetUseCount() );

	delete weak;
	EXPECT_EQ( ( Log{ "disposed", "freed" } ), log );
}

TEST( SharedCount, AssignmentSequences )
{
	Log logA, logB;
	SharedCount a( new RecordingUseCount( logA ) );
	SharedCount a2( a );
	UseCount* recordA = a.GetUseCount();

	// Self-assignment and assignment within the same record change no count.
	a = a;
	a2 = a;
	EXPECT_EQ( 2, recordA->GetStrongCount() );
	WeakCount w( a );
	w = w;
	w = a;
	EXPECT_EQ( 2, recordA->GetWeakCount() );

	// Assigning another record: the old one is released as by the destructor.
	SharedCount b( new RecordingUseCount( logB ) );
	a = b;
	a2 = b; // the last strong owner of A lets go: disposed, kept for the weak holder
	EXPECT_EQ( ( Log{ "disposed" } ), logA );
	EXPECT_EQ( 3, b.GetUseCount()->GetStrongCount() );
	w = b; // the weak holder moves on: A is freed
	EXPECT_EQ( ( Log{ "disposed", "freed" } ), logA );
	EXPECT_EQ( 2, b.GetUseCount()->GetWeakCount() );

	// A strong reference taken from a live weak count.
	SharedCount c;
	EXPECT_TRUE( c.AssignFrom( w ) );
	EXPECT_EQ( 4, b.GetUseCount()->GetStrongCount() );
	EXPECT_TRUE( logB.empty() );
}

TEST( SharedCount, LogText )
{
	SharedCount empty;
	testing::internal::CaptureStdout();
	empty.Log();
	EXPECT_EQ( "\t[SharedCount] UseCount is NULL.", testing::internal::GetCapturedStdout() );

	WeakCount emptyWeak;
	testing::internal::CaptureStdout();
	emptyWeak.Log();
	EXPECT_EQ( "\t[WeakCount] UseCount is NULL.", testing::internal::GetCapturedStdout() );

	Log log;
	SharedCount live( new RecordingUseCount( log ) );
	WeakCount weak( live );
	testing::internal::CaptureStdout();
	live.Log();
	char expected[64];
	snprintf( expected, sizeof( expected ), "\t[%p]\tstrong(1)\tweak(2)", (void*)live.GetUseCount() );
	EXPECT_EQ( expected, testing::internal::GetCapturedStdout() );
}

TEST( SharedPtr, ObjectLivesWhileAStrongOwnerExists )
{
	WeakPtr< Base > weak;
	{
		SharedPtr< Derived > derived( new Derived );
		SharedPtr< Base > base( derived );
		EXPECT_EQ( 1, Base::sLive );
		EXPECT_EQ( 2, base.GetCount().GetUseCount()->GetStrongCount() );
		weak = base;
		EXPECT_TRUE( weak.IsValid() );

		SharedPtr< Base > locked = weak.Lock();
		EXPECT_EQ( derived.Get(), locked.Get() );
		EXPECT_EQ( 42, static_cast< Derived* >( locked.Get() )->value );
		EXPECT_EQ( 3, locked.GetCount().GetUseCount()->GetStrongCount() );
	}
	EXPECT_EQ( 0, Base::sLive );
	EXPECT_FALSE( weak.IsValid() );
	SharedPtr< Base > gone = weak.Lock();
	EXPECT_TRUE( gone.IsNull() );
	EXPECT_FALSE( gone.IsValid() );

	SharedPtr< Base > reset( new Base );
	reset.Reset();
	EXPECT_EQ( 0, Base::sLive );
	EXPECT_TRUE( reset.IsNull() );
}
