// One uniform value. Uniform values travel in the command stream, so a uniform never has
// a GPU twin.
#ifndef _Rtt_Uniform_H__
#define _Rtt_Uniform_H__

#include "renderer/Rtt_CPUResource.h"

#include <cstdint>

namespace Rtt
{

class Uniform : public CPUResource
{
	public:
		typedef CPUResource Super;

		typedef enum _DataType : int
		{
			kScalar = 0,
			kVec2,
			kVec3,
			kVec4,
			kMat3,
			kMat4,

			kNumDataTypes
		}
		DataType;

		// The type named in the table; unknown names and null give kScalar.
		static DataType DataTypeForString( const char* name );
		// 4, 8, 12, 16, 36, 64 bytes; 0 for an invalid type.
		static uint32_t GetSizeInBytes( DataType type );
		static uint32_t GetNumValues( DataType type );

	public:
		// Allocates the storage (zeroed).
		Uniform( Rtt_Allocator* allocator, DataType type );
		// Without allocator and without storage.
		explicit Uniform( DataType type );
		~Uniform() override;

		ResourceType GetType() const override { return kUniform; }
		void Allocate() override;
		void Deallocate() override;

		DataType GetDataType() const { return fDataType; }
		uint32_t GetSizeInBytes() const { return GetSizeInBytes( fDataType ); }
		uint32_t GetNumValues() const { return GetNumValues( fDataType ); }

		// The storage (null without one).
		const float* GetData() const { return fData; }
		float* GetData() { return fData; }

		// The first values of the storage; 0 when there is no storage.
		float GetValue() const;
		void GetValue( float& a, float& b ) const;
		void GetValue( float& a, float& b, float& c ) const;
		void GetValue( float& a, float& b, float& c, float& d ) const;

		// Writes the first values (as many as the storage holds); nothing without storage.
		void SetValue( float a );
		void SetValue( float a, float b );
		void SetValue( float a, float b, float c );
		void SetValue( float a, float b, float c, float d );
		// Copies GetNumValues floats.
		void SetValues( const float* values );

	private:
		void Write( const float* values, uint32_t count );
		float Read( uint32_t index ) const;

		DataType fDataType;
		float* fData;
};

} // namespace Rtt

#endif // _Rtt_Uniform_H__
