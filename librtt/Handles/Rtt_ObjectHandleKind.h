// The kind tag of an object handle.
//
// Every kind of engine object handed to plug-ins through handles ("DisplayObject",
// "GroupObject", "Renderer", ...) has one process-wide ObjectHandleKind, a static made on
// first use. Kinds are compared by identity: a handle resolves only for the kind it was
// stored with. Registered kinds form one process-wide list, newest first.
//
// Kinds, like the handle scopes, are used on the main thread only (the static records
// themselves are created under the language's thread-safe one-time initialisation).
#ifndef _Rtt_ObjectHandleKind_H__
#define _Rtt_ObjectHandleKind_H__

namespace Rtt
{

class ObjectHandleKind
{
	public:
		// A kind named name (a string that outlives the kind): no links, not registered.
		explicit ObjectHandleKind( const char* name );

		ObjectHandleKind( const ObjectHandleKind& ) = delete;
		ObjectHandleKind& operator=( const ObjectHandleKind& ) = delete;

		// Links kind at the head of the registered list with the given parent and marks it
		// registered. Registering a kind twice changes nothing (the list stays acyclic); a
		// parent whose own ancestry leads back to kind is dropped.
		static void Register( ObjectHandleKind& kind, const ObjectHandleKind* parent );

		// Registers kind (without a parent) unless it already is; answers kind. Users call
		// it before the kind's first use.
		static ObjectHandleKind& Registered( ObjectHandleKind& kind );

		// True when ancestor is null, is kind itself or is found among kind's parents.
		static bool IsKindOf( const ObjectHandleKind* kind, const ObjectHandleKind* ancestor );

		// The head of the registered list (the kind registered last), or null.
		static const ObjectHandleKind* First();

		// The kind named "Any", registered on first use.
		static ObjectHandleKind& Any();

	public:
		const char* GetName() const { return fName; }
		const ObjectHandleKind* GetNext() const { return fNext; }
		const ObjectHandleKind* GetParent() const { return fParent; }
		bool IsRegistered() const { return fRegistered; }

	private:
		ObjectHandleKind* fNext;
		const ObjectHandleKind* fParent;
		const char* fName;
		bool fRegistered;
};

// The kinds of display-object handles, registered on first use. A display object stored
// under the "DisplayObject" kind carries the "GroupObject" kind when it is a group
// (containers and stages included), so every group handle is a "GroupObject" handle.
ObjectHandleKind& GetDisplayObjectHandleKind();
ObjectHandleKind& GetGroupObjectHandleKind();

// The kind of renderer handles (render hooks, the draw callbacks of plug-in objects),
// registered on first use.
ObjectHandleKind& GetRendererHandleKind();

} // namespace Rtt

#endif // _Rtt_ObjectHandleKind_H__
