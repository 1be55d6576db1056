/*
 * Holds one paint's values for an effect's parameters, as floats for the vertices or as Uniform
 * objects, plus the raw extra bytes of the effect's data type. Lua reads and writes them through a
 * proxy, and changes travel from the owner shader to its paint to request a redraw. Uniforms
 * belong to this object until QueueRelease hands them to the display object, which must happen
 * before deletion if a frame may still use them.
 */
#include "Display/Shader/Rtt_ShaderData.h"

#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Paint/Rtt_PaintObserver.h"
#include "Display/Shader/Rtt_Shader.h"
#include "Display/Shader/Rtt_ShaderDataAdapter.h"
#include "Display/Shader/Rtt_ShaderResource.h"
#include "renderer/Rtt_Uniform.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

int
ClampIndex( int index )
{
	// An index of -1 gives 0, and kNumParameters gives the last parameter.
	return index < 0 ? 0 : ( index >= ShaderData::kNumParameters ? ShaderData::kNumParameters - 1 : index );
}

} // namespace

ShaderData::ShaderData( const std::weak_ptr< ShaderResource >& resource )
:	fProxy( nullptr ),
	fVertexData{ 0.f, 0.f, 0.f, 0.f },
	fUniforms{ nullptr, nullptr, nullptr, nullptr },
	fResource( resource ),
	fOwner( nullptr ),
	fExtraData()
{
	// The extra bytes start at zero. The resource is held weakly, and if it has already gone the
	// block stays empty.
	if ( std::shared_ptr< ShaderResource > alive = resource.lock() ) { fExtraData.assign( alive->GetExtraSize(), 0 ); }
}

ShaderData::~ShaderData()
{
	if ( fProxy )
	{
		LuaUserdataProxy* proxy = fProxy;
		fProxy = nullptr;
		// Lua may keep the proxy longer than this object lives, so it is detached here. After
		// QueueRelease the proxy and uniforms are null and this destructor frees nothing twice.
		proxy->Detach();
	}
	for ( Uniform*& uniform : fUniforms )
	{
		delete uniform;
		uniform = nullptr;
	}
}

void
ShaderData::SetOwner( Shader* owner )
{
	if ( ! fOwner ) { fOwner = owner; }
}

Paint*
ShaderData::GetPaint() const
{
	return fOwner ? fOwner->GetPaint() : nullptr;
}

void
ShaderData::InvalidatePaint( U8 paintBits )
{
	// The paint maps its own bits onto the object's (uniforms: paint, vertex data: colour).
	if ( Paint* paint = GetPaint() ) { paint->Invalidate( paintBits ); }
}

// Returns null for a bad index and for a slot already filled, so an existing uniform is not
// replaced while render data may point to it. An unknown type falls back to a scalar. The result
// stays owned by this object.
Uniform*
ShaderData::InitializeUniform( Rtt_Allocator* allocator, int index, int dataType )
{
	if ( index < 0 || index >= kNumParameters || fUniforms[index] ) { return nullptr; }
	if ( dataType < 0 || dataType >= Uniform::kNumDataTypes ) { dataType = Uniform::kScalar; }
	Uniform* uniform = new Uniform( allocator, (Uniform::DataType)dataType );
	fUniforms[index] = uniform;
	InvalidatePaint( Paint::kEffectUniformFlag );
	return uniform;
}

Uniform*
ShaderData::GetUniform( int index ) const
{
	return ( index >= 0 && index < kNumParameters ) ? fUniforms[index] : nullptr;
}

void
ShaderData::GetVertexData( float& a, float& b, float& c, float& d ) const
{
	a = fVertexData[0];
	b = fVertexData[1];
	c = fVertexData[2];
	d = fVertexData[3];
}

float
ShaderData::GetVertexDataValue( int index ) const
{
	return fVertexData[ClampIndex( index )];
}

void
ShaderData::SetVertexDataValue( int index, float value )
{
	// Writing ignores a bad index, whereas GetVertexDataValue clamps it; clamping here would
	// overwrite a neighbouring parameter.
	if ( index < 0 || index >= kNumParameters ) { return; }
	fVertexData[index] = value;
	InvalidatePaint( Paint::kEffectVertexDataFlag );
}

// Returns how many Lua values were pushed. A one-value uniform gives a plain number, a longer one
// a table counted from 1.
int
ShaderData::PushUniform( lua_State* L, int index ) const
{
	const Uniform* uniform = GetUniform( index );
	if ( ! uniform || ! uniform->GetData() ) { return 0; }
	const U32 n = uniform->GetNumValues();
	const float* values = uniform->GetData();
	if ( 1 == n )
	{
		lua_pushnumber( L, values[0] );
		return 1;
	}
	lua_createtable( L, (int)n, 0 );
	for ( U32 i = 0; i < n; i++ )
	{
		lua_pushnumber( L, values[i] );
		lua_rawseti( L, -2, (int)i + 1 );
	}
	return 1;
}

// A number fills all components. A table sets them one by one, with 0 for what is missing: {0.5}
// on a three-value uniform gives 0.5, 0, 0. Other types, and a table for a one-value uniform,
// leave it unchanged.
void
ShaderData::SetUniformFromLua( lua_State* L, int valueIndex, int index )
{
	Uniform* uniform = GetUniform( index );
	if ( ! uniform || ! uniform->GetData() ) { return; }
	float* values = uniform->GetData();
	const U32 n = uniform->GetNumValues();
	const int type = lua_type( L, valueIndex );
	if ( LUA_TNUMBER == type )
	{
		const float value = (float)lua_tonumber( L, valueIndex );
		for ( U32 i = 0; i < n; i++ ) { values[i] = value; }
	}
	else if ( LUA_TTABLE == type && n > 1 )
	{
		for ( U32 i = 0; i < n; i++ )
		{
			lua_rawgeti( L, valueIndex, (int)i + 1 );
			values[i] = lua_isnumber( L, -1 ) ? (float)lua_tonumber( L, -1 ) : 0.f;
			// Popping restores the stack height, so a negative valueIndex still names the table in
			// the next round.
			lua_pop( L, 1 );
		}
	}
	else
	{
		return;
	}
	uniform->Invalidate();
	DidChangeData();
}

// Asks for a redraw without invalidating the paint: the Uniform object is the same and only its
// contents differ, while InitializeUniform adds a new object that the paint has to pick up.
void
ShaderData::DidChangeData()
{
	Paint* paint = GetPaint();
	if ( paint && paint->GetObserver() ) { paint->GetObserver()->InvalidateScene(); }
}

void
ShaderData::PushProxy( lua_State* L )
{
	LuaUserdataProxy::PushFor( L, *this, &ShaderDataAdapter::Constant() );
}

// Each pointer is cleared as it is handed over, because the observer now answers for its release.
void
ShaderData::QueueRelease( MPaintObserver& observer )
{
	for ( Uniform*& uniform : fUniforms )
	{
		if ( uniform ) { observer.QueueRelease( uniform ); }
		uniform = nullptr;
	}
	if ( fProxy )
	{
		LuaUserdataProxy* proxy = fProxy;
		fProxy = nullptr;
		observer.QueueReleaseProxy( proxy );
	}
}

// Uniforms are copied as new objects, so the two paints can change separately. Owner and proxy
// stay null in the copy until its own shader and Lua access set them.
ShaderData*
ShaderData::Clone( Rtt_Allocator* allocator ) const
{
	ShaderData* result = new ShaderData( fResource );
	result->fExtraData = fExtraData;
	for ( int i = 0; i < kNumParameters; i++ )
	{
		result->fVertexData[i] = fVertexData[i];
		const Uniform* uniform = fUniforms[i];
		if ( ! uniform ) { continue; }
		Uniform* copy = new Uniform( allocator, uniform->GetDataType() );
		if ( uniform->GetData() && copy->GetData() ) { copy->SetValues( uniform->GetData() ); }
		result->fUniforms[i] = copy;
	}
	return result;
}

} // namespace Rtt
