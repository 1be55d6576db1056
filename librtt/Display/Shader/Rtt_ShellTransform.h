// Text rewrites of shader sources. A shell transform is a list of entries, each naming a
// source piece by its hint ("header", "highpSupport", "mask", "texCoordZ", "vertexSource",
// "fragmentSource", ...) and holding find/insert-after and find/replace rules ordered by
// priority. Effects that name a transform hand its callback block to the renderer, which
// runs it over the pieces of each program it compiles.
#ifndef _Rtt_ShellTransform_H__
#define _Rtt_ShellTransform_H__

#include "renderer/LumoraGraphicsTypes.h"

#include <string>
#include <vector>

namespace Rtt
{

class ShellTransform
{
	public:
		struct Rule
		{
			std::string find;
			std::string value;
			int priority;
		};

		struct Entry
		{
			std::string shellName;
			std::vector< Rule > insertAfter;
			std::vector< Rule > replace;
		};

		// Text that replaces a find/replace match once the rule loops: as a preprocessor
		// error it makes the source fail to compile at that point.
		static const char kTooManyLoops[];
		// A find/replace rule stops at its this-many-th match...
		enum { kMaxMatches = 100 };
		// ...or at its this-many-th match in a row at the same position.
		enum { kMaxSamePosition = 11 };

	public:
		// Adds an entry; its rules are sorted by ascending priority (stable).
		void AddEntry( Entry entry );
		bool IsEmpty() const { return fEntries.empty(); }

		// Rewrites text with every entry for shellName, in entry order. True when an entry
		// applied.
		bool Rewrite( const char* shellName, std::string& text ) const;

		// The renderer's callback block for this transform (which must outlive the
		// programs that use it): each piece whose hint an entry names is rewritten.
		LumoraShellTransform MakeBlock() const;

		static void ApplyInsertAfter( const Rule& rule, std::string& text );
		static void ApplyReplace( const Rule& rule, std::string& text );

	private:
		std::vector< Entry > fEntries;
};

} // namespace Rtt

#endif // _Rtt_ShellTransform_H__
