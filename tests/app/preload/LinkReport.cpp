// Preloaded into lumora by a window test: each GL program linked in the process is reported
// on standard output (through the stream the game's print uses, so the lines keep their
// order with the game's), with whether the process's main thread linked it; and so is the
// main thread's first draw with a program another thread linked, and each draw with such a
// program that has the driver compile code for it, on the main thread or on the thread that
// linked it (a software driver that builds its drawing code with LLVM makes an execution
// engine for each piece it compiles, or loads from its cache: one line a draw). A draw on the
// main thread with any other program that has the driver compile is reported too, as "scene
// draw on the main thread compiles" (the game's own scene).
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

std::atomic< unsigned > sLinkedElsewhere( 0 );
thread_local unsigned tProgram = 0;
bool sDrawReported = false; // main thread only
// Inside a draw with a program another thread linked (main thread), or with the program this
// thread linked (another thread); whether the same draw had the driver compile.
thread_local bool tInLayerDraw = false;
thread_local bool tCompileReported = false;
// Inside a draw of the scene's on the main thread; whether it had the driver compile.
bool sInSceneDraw = false;
bool sSceneCompileReported = false;

bool
OnMainThread()
{
	return syscall( SYS_gettid ) == getpid();
}

void
Report( const char* line )
{
	fputs( line, stdout );
	fflush( stdout );
}

template < typename F >
F
Next( const char* name )
{
	return reinterpret_cast< F >( dlsym( RTLD_NEXT, name ) );
}

} // namespace

extern "C" void
glLinkProgram( unsigned program )
{
	static const auto next = Next< void ( * )( unsigned ) >( "glLinkProgram" );
	const bool onMain = OnMainThread();
	Report( onMain ? "gl link on the main thread\n" : "gl link on another thread\n" );
	if ( ! onMain ) { sLinkedElsewhere = program; }
	if ( next ) { next( program ); }
}

extern "C" void
glUseProgram( unsigned program )
{
	static const auto next = Next< void ( * )( unsigned ) >( "glUseProgram" );
	tProgram = program;
	if ( next ) { next( program ); }
}

extern "C" void
glDrawArrays( unsigned mode, int first, int count )
{
	static const auto next = Next< void ( * )( unsigned, int, int ) >( "glDrawArrays" );
	if ( ! sDrawReported && tProgram && tProgram == sLinkedElsewhere && OnMainThread() )
	{
		sDrawReported = true;
		Report( "gl draw on the main thread with a program linked on another\n" );
	}
	const bool layer = tProgram && tProgram == sLinkedElsewhere;
	const bool scene = ! layer && OnMainThread();
	if ( layer )
	{
		tInLayerDraw = true;
		tCompileReported = false;
	}
	if ( scene )
	{
		sInSceneDraw = true;
		sSceneCompileReported = false;
	}
	if ( next ) { next( mode, first, count ); }
	if ( layer ) { tInLayerDraw = false; }
	if ( scene ) { sInSceneDraw = false; }
}

// llvm::EngineBuilder::create( llvm::TargetMachine* ): what the driver calls for each piece
// of code it compiles (or loads from its cache). The report names the draw it happened in.
extern "C" void*
_ZN4llvm13EngineBuilder6createEPNS_13TargetMachineE( void* builder, void* machine )
{
	static const auto next = Next< void* ( * )( void*, void* ) >( "_ZN4llvm13EngineBuilder6createEPNS_13TargetMachineE" );
	if ( tInLayerDraw && ! tCompileReported )
	{
		tCompileReported = true;
		Report( OnMainThread() ? "gl draw on the main thread compiles with a program linked on another\n"
			: "gl draw on another thread compiles with the program it linked\n" );
	}
	if ( sInSceneDraw && ! sSceneCompileReported && OnMainThread() )
	{
		sSceneCompileReported = true;
		Report( "scene draw on the main thread compiles\n" );
	}
	return next ? next( builder, machine ) : nullptr;
}
