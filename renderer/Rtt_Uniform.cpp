/*
 * Stores one uniform value as a zeroed float array whose length follows from its data type. The
 * GetValue and SetValue overloads go through Read and Write, which check for storage and stay
 * within that length, so callers may pass more or fewer components than the type has.
 */
#include "renderer/Rtt_Uniform.h"

#include <algorithm>
#include <cstring>

namespace Rtt
{

namespace
{

// Both tables are indexed by DataType and must keep the order of the enum.
const char* const kDataTypeNames[Uniform::kNumDataTypes] = { "scalar", "vec2", "vec3", "vec4", "mat3", "mat4" };
const uint32_t kNumValues[Uniform::kNumDataTypes] = { 1, 2, 3, 4, 9, 16 };

} // anonymous namespace

Uniform::DataType Uniform::DataTypeForString( const char* name )
{
	if ( name )
	{
		for ( int i = 0; i < kNumDataTypes; ++i )
		{
			if ( 0 == strcmp( name, kDataTypeNames[i] ) )
			{
				return DataType( i );
			}
		}
	}
	return kScalar;
}

uint32_t Uniform::GetNumValues( DataType type )
{
	// An invalid type counts 0 values, so Allocate leaves its storage null.
	return ( type >= 0 && type < kNumDataTypes ) ? kNumValues[type] : 0;
}

uint32_t Uniform::GetSizeInBytes( DataType type )
{
	return GetNumValues( type ) * uint32_t( sizeof( float ) );
}

Uniform::Uniform( Rtt_Allocator* allocator, DataType type )
:	Super( allocator ),
	fDataType( type ),
	fData( nullptr )
{
	Allocate();
}

Uniform::Uniform( DataType type )
:	Super( nullptr ),
	fDataType( type ),
	fData( nullptr )
{
}

Uniform::~Uniform()
{
	Deallocate();
}

void Uniform::Allocate()
{
	const uint32_t count = GetNumValues();
	if ( ! fData && count > 0 )
	{
		fData = new float[count]();
	}
}

void Uniform::Deallocate()
{
	delete[] fData;
	fData = nullptr;
}

float Uniform::Read( uint32_t index ) const
{
	// Components past the end read as 0: the third value of a vec2, for example.
	return ( fData && index < GetNumValues() ) ? fData[index] : 0.f;
}

void Uniform::Write( const float* values, uint32_t count )
{
	if ( fData )
	{
		// Two values written to a vec4 leave its last two unchanged; four written to a vec2 lose
		// the last two.
		memcpy( fData, values, std::min( count, GetNumValues() ) * sizeof( float ) );
	}
}

float Uniform::GetValue() const { return Read( 0 ); }
void Uniform::GetValue( float& a, float& b ) const { a = Read( 0 ); b = Read( 1 ); }
void Uniform::GetValue( float& a, float& b, float& c ) const { a = Read( 0 ); b = Read( 1 ); c = Read( 2 ); }
void Uniform::GetValue( float& a, float& b, float& c, float& d ) const
{
	a = Read( 0 ); b = Read( 1 ); c = Read( 2 ); d = Read( 3 );
}

void Uniform::SetValue( float a ) { const float v[] = { a }; Write( v, 1 ); }
void Uniform::SetValue( float a, float b ) { const float v[] = { a, b }; Write( v, 2 ); }
void Uniform::SetValue( float a, float b, float c ) { const float v[] = { a, b, c }; Write( v, 3 ); }
void Uniform::SetValue( float a, float b, float c, float d ) { const float v[] = { a, b, c, d }; Write( v, 4 ); }

void Uniform::SetValues( const float* values )
{
	if ( values )
	{
		// The caller's array must hold the full count, 16 floats for a mat4.
		Write( values, GetNumValues() );
	}
}

} // namespace Rtt
