// The local simulations of system services (store, tracking prompt, analytics, cloud,
// notifications, ads, game services) and what they share: their configuration, their clock,
// their queues, their persisted state, the script lines that drive them and the delivery of
// their answers to Lua.
//
// HOW A SIMULATION REGISTERS
//
// A simulation derives from HostServiceSimulation, gives its service name as kName and
// takes the registry in its constructor. The registry makes it on first use (or when a
// script line names its service first) and keeps it until the run ends:
//
//   class TrackingSimulation : public HostServiceSimulation
//   {
//     public:
//       static constexpr const char* kName = "tracking";
//       explicit TrackingSimulation( HostServices& s ) : HostServiceSimulation( s, kName ) {}
//       // A "service" script line or lumora.services.post() for "tracking".
//       bool OnEvent( const Json& line, std::string& error ) override;
//       // Optional: checks the service's section of each services.json file as it is read
//       // (a file with a bad section is ignored with one warning naming it and the problem).
//       static bool CheckSettings( const Json& section, std::string& problem );
//   };
//   static HostServices::Definition< TrackingSimulation > sTracking; // script lines find it early
//
//   TrackingSimulation& t = HostServices::Shared().Get< TrackingSimulation >();
//   t.Config().value( "answer", "denied" );   // services.json "tracking" section ({} when absent)
//   t.State()[ "status" ] = "denied";         // Library/Services/tracking/state.json
//   t.SaveState();                            // written after this frame, off the main thread
//   t.Log( "answered %s", "denied" );         // "tracking (simulated): answered denied"
//   int ref = HostServices::RefListener( L, 1 );   // a function or a table listener, else LUA_NOREF
//   t.Services().DeliverEvent( ref, "att", []( lua_State* L ) { /* set fields on the event at -1 */ } );
//   t.Services().Deliver( [=]( lua_State* L ) { /* any other call into Lua; lua_call */ } );
//   t.Services().After( 500.0, op );          // engine time
//   t.Services().Background( work );          // work runs on a worker; the operation it
//                                             // answers runs on the main queue
//
// Everything but Background's work runs on the main thread.
//
// SAVING
//
// SaveState only marks the state changed; SaveEntry and SaveAppended mark one entry of it
// (a big state's change then costs the size of the entry, not of the state). At the end of
// each main-queue turn the host calls SaveChanges: the marked entries are copied (or the
// whole state, Snapshot, when the writer has no copy of its own yet) and handed to the
// writer thread, which keeps its own copy of each state, applies them, turns it into text
// and writes it through a temporary file renamed over state.json. No frame waits for a
// write: a write still running when the next turn ends gets that turn's changes after it
// (at most one write per state at a time). A write that fails is tried again after the
// next turn and at the end of the run, with one warning until it succeeds. Flush writes
// everything at once: at suspend, at the end of the run, at exit and when an ending
// signal arrives once the game's code runs. An operation that answers whether it saved
// (WhenSaved, WriteStateNow) hears whether the write succeeded. Deliver is
// how an answer reaches Lua: at the next main-queue turn (never inside the call that
// started it), as a protected call on the main state (an error is reported as an
// unhandled error and the run goes on), and not at all once the state closed.
#ifndef _Rtt_HostServices_H__
#define _Rtt_HostServices_H__

#include "Lua/Rtt_LuaContext.h"
#include "platform/host/services/Rtt_HostStateFile.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct lua_State;
struct stat;

namespace Rtt
{

class HostMainQueue;
class HostServices;

class HostServiceSimulation
{
	public:
		using Json = nlohmann::json;

	public:
		HostServiceSimulation( HostServices& services, const char* name );
		virtual ~HostServiceSimulation();

		HostServiceSimulation( const HostServiceSimulation& ) = delete;
		HostServiceSimulation& operator=( const HostServiceSimulation& ) = delete;

	public:
		const std::string& Name() const { return fName; }
		HostServices& Services() const { return fServices; }

		// This service's section of services.json (an empty object when it has none).
		const Json& Config() const;

		// What this service persists (an empty object on a first run). Its file is read and
		// parsed on a thread of its own from the moment the registry makes the simulation
		// (the game requires or initialises the service); the first call waits only for what
		// is not loaded yet.
		// A file that does not parse, or holds more than kMaxStateBytes of text (zero bytes
		// at its end left out), is kept as state.json.damaged-<UTC time> (never replacing
		// one; the oldest copies beyond a few are removed) with one warning naming the copy,
		// and the service starts afresh, or from what Salvage reads back of it; the file stays
		// in its place until that is written over it. A file that cannot be read (or kept
		// aside when damaged), a link or no regular file is never replaced: the service
		// starts afresh and its changes are reported not saved.
		Json& State();
		// The most text a state file holds, read or written: a state that grows past it is
		// not written (the write fails as on a full disk, and the file keeps what it held).
		static const size_t kMaxStateBytes; // 256 MiB
		// Whether State() answers without waiting for its file.
		bool IsStateLoaded() const { return fStateLoaded || fLoadDone.load(); }
		// Marks State() changed: it is written to Library/Services/<name>/state.json after
		// the turn (see SAVING above). Without a sandbox nothing is written; a failed write
		// gets one warning and is tried again. Safe from any thread.
		void SaveState();
		// Marks one entry changed: the value at path (keys from the state's root, made when
		// missing; gone from the state: gone from the file too). Safe from any thread.
		using Path = std::vector< std::string >;
		void SaveEntry( Path path );
		// Marks an element added at the end of the list at path.
		void SaveAppended( Path path );
		// Marks a line to append to the file of this service's folder (text with its
		// newline), written by the writer after the state; kept and tried again when it
		// cannot be written.
		void SaveLine( const std::string& file, std::string line );
		// answer( written ) runs on the main queue once the write that holds the changes
		// marked so far succeeded or failed (true at the next turn without a sandbox).
		void WhenSaved( std::function< void( bool written ) > answer );
		// Writes what changed now, on this thread's call: false when it could not be
		// written (it stays marked and is tried again). Main thread.
		bool WriteStateNow();
		// Library/Services/<name>, made on demand; "" without a sandbox.
		std::string Folder() const;
		// Whether the last write of the state file failed (with forGood: for a reason no
		// later try mends by itself; see HostServices::StateWriteFailed). Main thread.
		bool StateWriteFailed( bool forGood ) const;

		// One line on the log: "<name> (simulated): <message>".
		void Log( const char* format, ... ) const;

	public:
		// A "service" line for this service (the whole line, "event" a string). Answers false
		// with the reason when the line cannot be done; the caller reports it.
		virtual bool OnEvent( const Json& line, std::string& error );
		// What lumora.services.state() answers: by default the persisted state.
		virtual Json Recorded() { return State(); }
		// A copy of what is saved, taken on the main thread after SaveState (by default
		// State()); a simulation that keeps its state elsewhere answers that.
		virtual Json Snapshot() { return State(); }
		// Calls read with what is saved (by default State()), for the copy of a marked
		// entry; a simulation that keeps its state elsewhere reads it there, locked.
		virtual void ReadSaved( const std::function< void( const Json& ) >& read ) { read( State() ); }
		// After lumora.services.reset() cleared the state (memory and file).
		virtual void OnReset() {}

		// The check of a services.json section that a simulation without its own uses.
		static bool CheckSettings( const Json&, std::string& ) { return true; }

		// A check of the types of a section's keys (keys not in the table are left alone):
		// false with the problem ("\"key\" must be a string") for the first that has another.
		enum SettingKind { kText, kFlag, kNumber, kObject, kList, kTextOrObject };
		struct SettingType
		{
			const char* key;
			SettingKind kind;
		};
		template < size_t N >
		static bool CheckTypes( const Json& section, const SettingType ( &types )[N], std::string& problem )
		{
			return CheckTypes( section, types, N, problem );
		}
		static bool CheckTypes( const Json& section, const SettingType* types, size_t count, std::string& problem );

		// Typed reads of a whole saved state, done once as State() loads it: KeepTyped erases
		// the keys of object whose values have another kind than types name (other keys are
		// kept); KeepTypedObjects erases the elements of a list, or the values of an object,
		// that are not objects, and KeepTyped's the fields of the others. Both answer whether
		// anything went. Readers then take the defaults of what is missing.
		template < size_t N >
		static bool KeepTyped( Json& object, const SettingType ( &types )[N] ) { return KeepTyped( object, types, N ); }
		static bool KeepTyped( Json& object, const SettingType* types, size_t count );
		template < size_t N >
		static bool KeepTypedObjects( Json& container, const SettingType ( &types )[N] )
		{
			return KeepTypedObjects( container, types, N );
		}
		static bool KeepTypedObjects( Json& container, const SettingType* types, size_t count );

		// Typed reads of a key of a JSON object from state a file gave back: the fallback
		// when the object lacks the key or holds another type there (files can be edited
		// by hand; a wrong type must never end the run). Numbers saturate to int.
		static std::string TextOf( const Json& object, const char* key, const std::string& fallback );
		static int IntegerOf( const Json& object, const char* key, int fallback );
		static bool FlagOf( const Json& object, const char* key, bool fallback );

	protected:
		// Called once on the state a file gave back (an object): leaves out the entries of
		// the wrong type (see KeepTyped) and answers whether any went; State() then warns once,
		// naming the file.
		virtual bool TypeState( Json& ) { return false; }
		// Reads what can still be trusted of the text of a damaged state file into state (an
		// empty object); true with what it kept ("3 transactions") when it kept anything.
		virtual bool Salvage( const std::string& /*text*/, Json& /*state*/, std::string& /*kept*/ ) { return false; }
		// Whether Salvage reads anything: the first kMaxStateBytes of a file too large are
		// then read for it.
		virtual bool SalvagesState() const { return false; }
		// Called on the loader thread with the state just read, when there is a sandbox: a
		// simulation that needs something on disk before the game can use the state changes
		// state and calls write, which writes it there and answers whether it is on disk
		// (false with errno saying why not).
		using StateWriter = std::function< bool( const Json& state ) >;
		virtual void PrepareState( Json& /*state*/, const StateWriter& /*write*/ ) {}
		// Before the last write of the run (no game code runs after it).
		virtual void OnRunEnd() {}
		// After the last write of the run, whatever it answered (its answers are not run).
		virtual void OnRunWritten() {}

	public:
		// The text of a state file.
		static std::string StateText( const Json& state );

	private:
		static bool IsOfKind( const Json& value, SettingKind kind );
		friend class HostServices;
		void ResetState();
		std::string StatePath() const;
		// What a state file gave back.
		struct Loaded
		{
			Json state;
			std::string text; // the text state holds, when the writer may start from it
			bool fromFile = true;
			bool salvaged = false;
			bool damaged = false;
			// Why the file is never to be replaced ("" when it may be).
			std::string refusal;
			std::vector< std::string > warnings;
		};
		void LoadState( Loaded& loaded );
		// Reads the file into loaded; answers whether the file may be written (no damaged
		// file is left in its place).
		bool ReadState( Loaded& loaded );
		// Starts reading the state file on the loader thread (once the simulation is made:
		// TypeState and Salvage are its own).
		void StartLoading();
		// Waits for the loader and drops what it read.
		void StopLoading();

	private:
		HostServices& fServices;
		std::string fName;
		Json fState;
		bool fStateLoaded;
		std::thread fLoader;
		std::unique_ptr< Loaded > fLoading; // the loader's, until it is joined
		std::atomic< bool > fLoadDone;
		// The text State() parsed, when the state is what it holds: the writer makes its
		// own copy of the state from it, off the main thread.
		std::string fLoadedText;
		// Whether the writer's copy starts from the loaded text (or an empty state when there
		// was no file) rather than from a Snapshot.
		bool fWriterCopyFromFile;
		// Whether the writer was given its copy (from the file or a snapshot).
		bool fWriterHasCopy;
		// Why the writer must leave the file as it is ("" when it may write it).
		std::string fRefusal;
};

class HostServices
{
	public:
		using Json = nlohmann::json;
		using Operation = std::function< void() >;
		using LuaOperation = std::function< void( lua_State* L ) >;
		// Background work: answers what then runs on the main queue (may be empty).
		using Work = std::function< Operation() >;
		using Factory = std::function< std::unique_ptr< HostServiceSimulation >( HostServices& ) >;
		using SettingsCheck = bool ( * )( const Json& section, std::string& problem );

		static const char kFileName[]; // "services.json"
		static const char kDefaultOSVersion[]; // "17.0"

		// Makes T (with kName) known to the process's registry before its first use, so that
		// script lines naming it reach it: a static object of the simulation's file.
		template < typename T >
		struct Definition
		{
			Definition() { HostServices::Shared().Define( T::kName, &Make< T >, &T::CheckSettings ); }
		};

	public:
		// The process's registry.
		static HostServices& Shared();

		explicit HostServices( HostMainQueue& mainQueue );
		~HostServices();

		HostServices( const HostServices& ) = delete;
		HostServices& operator=( const HostServices& ) = delete;

	public:
		// Start of a run: reads the bundle's services.json, then the one in the sandbox's
		// Documents folder key by key over it, and keeps state under the sandbox's
		// Library/Services (sandboxRoot "": none). A file that cannot be used gets one
		// warning naming it and the problem, and changes nothing.
		void Configure( const std::string& resourceDir, const std::string& sandboxRoot );
		// Merges one file's settings over the current ones: false with the problem when the
		// file cannot be read or is malformed (nothing changes then).
		bool ReadConfiguration( const std::string& path, std::string& problem );
		// Merges settings given as JSON text (the same checks).
		bool MergeConfiguration( const std::string& text, std::string& problem );
		void SetStateRoot( const std::string& servicesFolder ) { fStateRoot = servicesFolder; }
		const std::string& GetStateRoot() const { return fStateRoot; }

		// The engine's time in milliseconds since the run started (default: a steady clock
		// from the registry's creation). Headless runs give their virtual clock.
		void SetEngineClock( std::function< double() > engineMs ) { fEngineMs = std::move( engineMs ); }
		// Deterministic runs: each Pump first waits for the background work queued before.
		void SetWaitsForBackground( bool waits ) { fWaitsForBackground = waits; }
		bool WaitsForBackground() const { return fWaitsForBackground; }
		// The main Lua state that Deliver calls into (invalid once it closes).
		void AttachLuaState( const LuaStateHandle& handle ) { fMainState = handle; }
		lua_State* GetLuaState() const { return fMainState.Dereference(); }

		// End of a run: writes the changed states, drops what is queued, waits for the
		// workers, destroys the simulations, forgets the settings and the Lua state.
		// Definitions stay.
		void Close();
		// The part of Close that writes: the workers stop, the simulations hear the run's
		// end, the changed states are written (reported when they could not be) and the
		// writer stops. What the run set up stays: the run's ending (Teardown) calls it while
		// the game's objects still live.
		void FinishWrites();

		// Saving (see SAVING above), on the main thread. SaveChanges hands the states changed
		// since the last call to the writer; WaitForWrites returns once the writer is idle;
		// Flush writes every changed state before it returns.
		void SaveChanges();
		void WaitForWrites();
		// Waits at most ms milliseconds, and then for the writes that operations wait to
		// hear about (so that a headless run's answers land on the same frame every run);
		// answers whether the writer is idle.
		bool WaitForWrites( double ms );
		void Flush();
		// After the last write of a run: one error naming each service whose changes could
		// not be written and what its file keeps; answers whether there was any.
		// FinishWrites calls it; LostChanges tells whether a run's end reported one.
		bool ReportUnwritten();
		bool LostChanges() const { return fLostChanges; }

		// Ending signals (SIGINT, SIGTERM, SIGHUP) from the moment the game's code starts
		// (its main chunk included) to the end of the run (its exit listeners and last write
		// included): the handler calls DeferSignal, which answers true when the run takes the
		// signal (the first one only); the run then sees TakeDeferredSignal answer it (between
		// frames, as the main chunk returns, and once the services closed), flushes and ends
		// the process as the signal would. Both are safe in a signal handler.
		static void SetDefersSignals( bool defers );
		static bool DeferSignal( int signal );
		static int TakeDeferredSignal();
		// Whether a signal waits for the run to end (a wait may stop early for it).
		static bool HasDeferredSignal();

	public:
		const Json& Configuration() const { return fConfig; }
		// The section of one service (an empty object when absent).
		const Json& Section( const std::string& service ) const;
		// "osVersion" ("17.0" by default) and its comparison with major.minor.
		const std::string& OSVersion() const { return fOSVersion; }
		bool OSVersionAtLeast( int major, int minor = 0 ) const;

		// The clock: engine milliseconds, and the date in seconds since 1970 ("now" in
		// services.json, else the real time when the run was configured, plus engine time).
		double EngineMs() const;
		double Now() const;
		// The services' file helpers (HostStateFile has what each does): WriteAtomically,
		// ReadRegular, ReadLines and NotRegularProblem.
		static bool WriteFileAtomically( const std::string& path, const std::string& bytes, std::string* refusal = nullptr );
		static int ReadRegularFile( const std::string& path, std::string& bytes, size_t limit, std::string& problem );
		static int ReadLines( const std::string& path, size_t limit, const std::function< void( std::string& line ) >& each,
			std::string& problem, std::vector< std::string >& warnings );
		static std::string NotRegularProblem( const struct stat& info );
		// Files of a service that could not be written and are not state files (a receipt, a
		// document): the end of the run names them with the unwritten states (status 4).
		// NoteWritten forgets one written since.
		void NoteUnwritten( const std::string& service, const std::string& path, const std::string& problem );
		void NoteWritten( const std::string& path );
		// Whether the last write of the state file at path failed; with forGood, only for a
		// reason no later try mends by itself: anything but a full disk or quota (a read-only
		// folder or mount, a file left as it is, a state too large). Main thread, after the
		// write's answer.
		bool StateWriteFailed( const std::string& path, bool forGood );
		// Whether error says the disk (or the user's quota) has no room: a later try may work.
		static bool IsRoomError( int error ) { return ENOSPC == error || EDQUOT == error; }

		// Bytes for a token or a name a simulation makes: a digest of the seed ("seed" in
		// services.json, else none), the service clock and how many were made before in
		// the run, so that two runs with the same inputs make the same ones. Main thread.
		std::string GeneratedBytes( size_t count );

		// "YYYY-MM-DD HH:MM:SS +0000"; a date outside IsDateInRange is written as the nearest
		// end of the range (a value that is no number as 1970).
		static std::string FormatDate( double secondsSince1970 );
		// Whether the date lies in the years 1 to 9999, the ones the date text can hold.
		static bool IsDateInRange( double secondsSince1970 );
		// Reads "YYYY-MM-DD HH:MM:SS +0000", "YYYY-MM-DDTHH:MM:SSZ" or "YYYY-MM-DD".
		static bool ParseDate( const std::string& text, double& secondsSince1970 );

	public:
		// Main queue: op runs at the next turn.
		void Main( Operation op );
		// Delayed queue: op runs at the first Pump at or after EngineMs() + ms.
		void After( double ms, Operation op );
		// Background queue: work runs on a worker thread; the operation it answers runs on
		// the main queue.
		void Background( Work work );
		// On a worker: waits until fd can be read (or its peer hung up) and answers true; false
		// as soon as the workers are being stopped (the run ends). Work that waits on the
		// outside world (a dialog the user may never answer) waits here, so the end of the
		// run abandons it instead of waiting for it.
		bool WaitReadable( int fd );
		// An answer for Lua (see the header comment).
		void Deliver( LuaOperation op );
		// Deliver of an event table { name = eventName } that fill completes (its fields set
		// on the table at the stack top) to the listener referenced: a function gets the
		// event, a table's method named eventName gets the table and the event. keepListener
		// false: the reference is released after the call (a one-shot listener).
		void DeliverEvent( int listenerRef, const char* eventName, LuaOperation fill, bool keepListener = false );
		// A registry reference to the value at index when it is a function or a table (the
		// listener forms DeliverEvent calls), else LUA_NOREF.
		static int RefListener( lua_State* L, int index );
		// Each frame on the main thread, before the main-queue turn: runs the delayed
		// operations that are due and moves finished background results onto the main queue.
		void Pump();
		size_t GetDelayedCount() const { return fDelayed.size(); }

	public:
		// check (optional) vets the service's section of each services.json file.
		void Define( const std::string& name, Factory factory, SettingsCheck check = nullptr );
		// The simulation of the service (made from its definition on first use); null for a
		// service nobody defined.
		HostServiceSimulation* Find( const std::string& name );
		template < typename T >
		T& Get()
		{
			if ( ! fFactories.count( T::kName ) ) { Define( T::kName, &Make< T >, &T::CheckSettings ); }
			return static_cast< T& >( *Find( T::kName ) );
		}

		// Routes a "service" line ({"service":NAME,"event":EVENT,...}) to its simulation.
		// False with the reason when there is no such service or it refused the line.
		bool Dispatch( const Json& line, std::string& error );
		// Clears the service's state (memory and file); false for an unknown service.
		bool Reset( const std::string& name );

	private:
		template < typename T >
		static std::unique_ptr< HostServiceSimulation > Make( HostServices& services )
		{
			return std::unique_ptr< HostServiceSimulation >( new T( services ) );
		}

		bool MergeRoot( const Json& root, std::string& problem );
		friend class HostServiceSimulation;
		void Forget( HostServiceSimulation* simulation );
		void WriterLoop();
		void StopWriter();
		// Tells each simulation the run ends, before its last write; and ends it: the last
		// write, what it left unwritten told, each simulation told it is done.
		void EndRun();
		void FinishRun();
		void StartWorkers();
		void StopWorkers();
		void WorkerLoop();

	private:
		struct Delayed
		{
			double due;
			unsigned long long order;
			Operation op;
		};

		HostMainQueue& fMainQueue;
		Json fConfig;
		std::string fOSVersion;
		std::string fSeed;
		unsigned long long fGenerated;
		bool fHasNow;
		double fStartDate;
		std::string fStateRoot;
		std::function< double() > fEngineMs;
		double fSteadyStart;
		LuaStateHandle fMainState;

		std::vector< Delayed > fDelayed;
		unsigned long long fDelayedOrder;

		// Background queue.
		std::mutex fMutex;
		std::condition_variable fWorkReady;
		std::condition_variable fWorkDone;
		// Work waiting for a worker, with its place in the order it was queued.
		std::vector< std::pair< unsigned long long, Work > > fWork;
		// Finished work by that place (an empty operation when it answered nothing): answers
		// reach the main queue in the order their work was queued, whichever worker ends
		// first, so runs print the same every time.
		std::map< unsigned long long, Operation > fResults;
		unsigned long long fNextWork;
		unsigned long long fNextResult;
		size_t fOutstanding;
		bool fStopping;
		bool fWaitsForBackground;
		std::vector< std::thread > fWorkers;
		int fStopSignal; // an eventfd, readable while the workers are being stopped

		// Saving. What each simulation marked since the last SaveChanges (any thread may
		// mark): each entry once, however often it changed (the values are copied from one
		// state at the turn's end, so their order does not matter), and each list with the
		// number of elements appended to it. Marking costs the same however much is marked.
		struct PathHash
		{
			size_t operator()( const HostServiceSimulation::Path& path ) const;
		};
		using PathSet = std::unordered_set< HostServiceSimulation::Path, PathHash >;
		struct Marks
		{
			bool whole = false;
			PathSet entries;
			std::unordered_map< HostServiceSimulation::Path, size_t, PathHash > appended;
			std::vector< std::pair< std::string, std::string > > lines; // file, text
			std::vector< std::function< void( bool ) > > answers;
		};
		// One entry's new value as SaveChanges copied it (absent: gone from the state).
		struct Entry
		{
			HostServiceSimulation::Path path;
			bool appended;
			bool present;
			Json value;
			size_t size; // of the list after the append
		};
		// What the writer is to do for one state file: start its copy (from a whole
		// snapshot, or from the loaded text), apply entries, append lines, write, answer.
		struct Write
		{
			std::string service;
			std::string folder;
			std::string path;
			bool whole = false;
			Json snapshot;
			bool fromFile = false;
			std::string loadedText;
			std::vector< Entry > entries;
			bool changesState = false; // else only lines to append
			std::string refused; // why the state file is left as it is ("" when it may be written)
			std::vector< std::pair< std::string, std::string > > lines;
			std::vector< std::function< void( bool ) > > answers;
		};
		// The writer's own copy of a state and how its last write went.
		struct Copy
		{
			bool valid = false;
			Json state;
			bool failed = false;
			int error = 0;           // of the last failure
			std::string problem;     // why, when it is not the error's text
			bool leftAlone = false;  // the file was not to be replaced
			std::string service;
			bool reported = false;   // in the end-of-run error
			std::vector< std::pair< std::string, std::string > > unwrittenLines;
			// How the last lines went (each file of lines is tried on its own).
			bool linesFailed = false;
			int linesError = 0;
			std::string linesPath;
			std::string linesProblem; // why, when it is not the error's text (refused for good)
			bool linesReported = false;
			std::vector< std::function< void( bool ) > > waiting; // answers for a write to come
		};
		Marks& MarksOf( HostServiceSimulation* simulation );
		void TakeWrite( HostServiceSimulation* simulation, Marks& marks, Write& write );
		// The writer's side: false when the copy does not match the entries (it then asks
		// for a whole snapshot).
		bool Apply( Write& write, Copy& copy );
		// Writes the lines and the state of write; copy says how each went.
		void WriteOut( const Write& write, Copy& copy, std::vector< std::string >& warnings );
		void TakeAnswers();

		std::mutex fChangedMutex;
		std::vector< std::pair< HostServiceSimulation*, Marks > > fChanged;
		std::mutex fWriteMutex;
		std::condition_variable fWriteReady;
		std::condition_variable fWriteDone;
		std::vector< Write > fWrites;
		// By state path; the writer's alone but for Reset and the failure and whole-state
		// requests it hands back under fWriteMutex.
		std::map< std::string, Copy > fCopies;
		// Other files not written (NoteUnwritten), by path; under fWriteMutex.
		struct Unwritten
		{
			std::string service;
			std::string problem;
			bool reported = false;
		};
		std::map< std::string, Unwritten > fUnwrittenFiles;
		std::vector< std::string > fRetries;     // services whose last write failed
		std::vector< std::string > fWantWhole;   // services whose copy must start afresh
		std::vector< std::pair< std::function< void( bool ) >, bool > > fAnswered;
		bool fWriting;
		bool fWritingAnswers; // the write in flight has answers waiting for it
		bool fWriterStopping;
		bool fLostChanges;
		std::thread fWriter;

		std::map< std::string, Factory > fFactories;
		std::map< std::string, SettingsCheck > fChecks;
		std::map< std::string, std::unique_ptr< HostServiceSimulation > > fSimulations;
		// Simulations whose constructor is running, so Find does not make them twice.
		std::vector< std::string > fMaking;
};

} // namespace Rtt

#endif // _Rtt_HostServices_H__
