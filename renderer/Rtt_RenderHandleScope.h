// Handles through which plug-in callbacks (custom commands, state blocks, effect data
// types) reach the renderer and its command buffers while a scope lives.
//
// The engine's handle scopes (kinds "Renderer" and "CommandBuffer") are installed with
// SetHooks; without hooks a handle is the object's own address.
#ifndef _Rtt_RenderHandleScope_H__
#define _Rtt_RenderHandleScope_H__

namespace Rtt
{

class RenderHandleScope
{
	public:
		typedef enum _Kind : int
		{
			kRendererHandle = 0,
			kCommandBufferHandle
		}
		Kind;

		struct Hooks
		{
			void* ( *open )(); // a new scope
			void ( *close )( void* scope ); // invalidates the scope's handles
			const void* ( *store )( void* scope, void* object, Kind kind ); // null beyond the scope's capacity
		};

		// Null restores the default (handles are addresses). With hooks installed, a scope
		// that open could not make hands out null handles.
		static void SetHooks( const Hooks* hooks );

	public:
		RenderHandleScope();
		~RenderHandleScope();

		RenderHandleScope( const RenderHandleScope& ) = delete;
		RenderHandleScope& operator=( const RenderHandleScope& ) = delete;

		const void* Store( void* object, Kind kind );

	private:
		void* fScope;
};

} // namespace Rtt

#endif // _Rtt_RenderHandleScope_H__
