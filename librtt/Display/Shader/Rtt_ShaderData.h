// The parameter values of one use of an effect: up to four uniforms (u_UserData0..3) or
// four per-vertex floats, depending on the effect's resource. Lua reads and writes them
// through the data's proxy; every change marks the owning paint and its object dirty.
#ifndef _Rtt_ShaderData_H__
#define _Rtt_ShaderData_H__

#include "Core/Rtt_Allocator.h"
#include "Core/Rtt_Types.h"

#include <memory>
#include <vector>

struct lua_State;

namespace Rtt
{

class LuaUserdataProxy;
class MPaintObserver;
class Paint;
class Shader;
class ShaderResource;
class Uniform;

class ShaderData
{
	public:
		enum { kNumParameters = 4 };

		explicit ShaderData( const std::weak_ptr< ShaderResource >& resource );
		~ShaderData();

		ShaderData( const ShaderData& ) = delete;
		ShaderData& operator=( const ShaderData& ) = delete;

		// Only the first owner sticks.
		void SetOwner( Shader* owner );
		Shader* GetOwner() const { return fOwner; }

		std::shared_ptr< ShaderResource > GetResource() const { return fResource.lock(); }

		// A new uniform of dataType at index; null when index is outside 0..3 or taken.
		Uniform* InitializeUniform( Rtt_Allocator* allocator, int index, int dataType );
		Uniform* GetUniform( int index ) const;

		void GetVertexData( float& a, float& b, float& c, float& d ) const;
		// index clamped to 0..3.
		float GetVertexDataValue( int index ) const;
		// Ignored outside 0..3.
		void SetVertexDataValue( int index, float value );

		// Pushes the uniform's value (a number, or a table of its n numbers); answers the
		// number of values pushed, 0 when there is no such uniform.
		int PushUniform( lua_State* L, int index ) const;
		// Fills the uniform from the number or table at valueIndex; nothing when the
		// uniform does not exist or the value is neither.
		void SetUniformFromLua( lua_State* L, int valueIndex, int index );

		void DidChangeData();

		void PushProxy( lua_State* L );
		LuaUserdataProxy* GetProxy() const { return fProxy; }
		void SetProxy( LuaUserdataProxy* proxy ) { fProxy = proxy; }
		void DetachProxy() { fProxy = nullptr; }

		// Hands the uniforms and the proxy to observer for release after the frame.
		void QueueRelease( MPaintObserver& observer );

		// The zero-filled block of plug-in data that the effect's data type asks for (its
		// callbacks get it); null when it asks for none.
		void* GetExtraData() { return fExtraData.empty() ? nullptr : fExtraData.data(); }

		// A copy on the same resource (uniforms recreated, values copied).
		ShaderData* Clone( Rtt_Allocator* allocator ) const;

	private:
		Paint* GetPaint() const;
		void InvalidatePaint( U8 paintBits );

	private:
		LuaUserdataProxy* fProxy;
		float fVertexData[kNumParameters];
		Uniform* fUniforms[kNumParameters];
		std::weak_ptr< ShaderResource > fResource;
		Shader* fOwner;
		std::vector< unsigned char > fExtraData;
};

} // namespace Rtt

#endif // _Rtt_ShaderData_H__
