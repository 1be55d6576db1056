/*
 * Rewrites shader sources by text rules, grouped in entries that apply to one shell name.
 * MakeBlock wraps a transform in a callback block: Begin copies a stage's sources, runs Rewrite on
 * them and returns the new list, and Finish frees those copies. The returned pointers are valid
 * from Begin to Finish, and the transform must outlive its block.
 */
#include "Display/Shader/Rtt_ShellTransform.h"

#include <algorithm>
#include <cstring>

namespace Rtt
{

// The leading newline puts the directive on a line of its own, as the preprocessor requires.
const char ShellTransform::kTooManyLoops[] = "\n#error Too many loops\n";

namespace
{

void
SortByPriority( std::vector< ShellTransform::Rule >& rules )
{
	// Stable, so rules of equal priority keep the order in which they were given.
	std::stable_sort( rules.begin(), rules.end(),
		[]( const ShellTransform::Rule& a, const ShellTransform::Rule& b ) { return a.priority < b.priority; } );
}

// Rewritten pieces of one stage, alive from Begin to Finish; the scratch buffer holds its
// address.
struct Work
{
	std::vector< std::string > texts;
	std::vector< const char* > sources;
};

const char**
Begin( LumoraShellTransformParams* params, void* workSpace, void* )
{
	const ShellTransform* transform = static_cast< const ShellTransform* >( params ? params->userData : nullptr );
	if ( ! transform || ! workSpace ) { return nullptr; }
	Work* work = new Work;
	// Just the pointer goes into the scratch buffer, by memcpy because the buffer's alignment is
	// not known.
	memcpy( workSpace, &work, sizeof( work ) );
	// Sized once before the loop: growing the vector later could move the strings and invalidate
	// c_str pointers already stored in sources.
	work->texts.resize( params->nsources );
	work->sources.resize( params->nsources );
	bool changed = false;
	for ( unsigned i = 0; i < params->nsources; i++ )
	{
		const char* source = params->sources[i] ? params->sources[i] : "";
		std::string& text = work->texts[i];
		text = source;
		if ( params->hints && transform->Rewrite( params->hints[i], text ) )
		{
			changed = true;
			work->sources[i] = text.c_str();
		}
		else
		{
			work->sources[i] = params->sources[i];
		}
	}
	return changed ? work->sources.data() : nullptr;
}

void
Finish( void* workSpace, void* )
{
	if ( ! workSpace ) { return; }
	Work* work = nullptr;
	memcpy( &work, workSpace, sizeof( work ) );
	delete work;
	// Cleared so that a second Finish would delete null.
	memset( workSpace, 0, sizeof( work ) );
}

} // namespace

LumoraShellTransform
ShellTransform::MakeBlock() const
{
	LumoraShellTransform block;
	memset( &block, 0, sizeof( block ) );
	block.size = (uint32_t)sizeof( block );
	block.workSpace = (uint32_t)sizeof( Work* );
	block.begin = &Begin;
	block.finish = &Finish;
	block.finalize = nullptr;
	block.userData = const_cast< ShellTransform* >( this );
	return block;
}

void
ShellTransform::AddEntry( Entry entry )
{
	// Sorted once here, so Rewrite can simply walk the rules, lowest priority value first.
	SortByPriority( entry.insertAfter );
	SortByPriority( entry.replace );
	fEntries.push_back( std::move( entry ) );
}

void
ShellTransform::ApplyInsertAfter( const Rule& rule, std::string& text )
{
	// An empty find text matches at the start.
	const size_t at = text.find( rule.find );
	if ( std::string::npos == at ) { return; }
	// Affects the first match alone. When two rules share a find text, the later one lands
	// directly behind it, ahead of the earlier one's value.
	text.insert( at + rule.find.size(), rule.value );
}

void
ShellTransform::ApplyReplace( const Rule& rule, std::string& text )
{
	// A value that contains the find text would match forever: the loop stops with an error
	// directive after too many matches, or too many in a row at one position.
	int matches = 0;
	int samePosition = 0;
	size_t last = std::string::npos;
	// Each search restarts at the beginning, so text formed by a replacement can match again: with
	// "ab" replaced by "b", "aab" matches at 1 and becomes "ab", then matches at 0 and becomes
	// "b".
	for ( size_t at = text.find( rule.find ); std::string::npos != at; at = text.find( rule.find ) )
	{
		++matches;
		samePosition = ( at == last ) ? samePosition + 1 : 1;
		last = at;
		// The match that reaches a limit gets the directive instead of the value. An empty find
		// text matches at 0 each time and so ends here too.
		if ( matches >= kMaxMatches || samePosition >= kMaxSamePosition )
		{
			text.replace( at, rule.find.size(), kTooManyLoops );
			return;
		}
		text.replace( at, rule.find.size(), rule.value );
	}
}

bool
ShellTransform::Rewrite( const char* shellName, std::string& text ) const
{
	bool applied = false;
	for ( const Entry& entry : fEntries )
	{
		if ( ! shellName || entry.shellName != shellName ) { continue; }
		// Insertions run first, so the replacements also act on inserted text.
		for ( const Rule& rule : entry.insertAfter ) { ApplyInsertAfter( rule, text ); }
		for ( const Rule& rule : entry.replace ) { ApplyReplace( rule, text ); }
		// Set by a matching shell name, even if none of the entry's rules found their text.
		applied = true;
	}
	return applied;
}

} // namespace Rtt
