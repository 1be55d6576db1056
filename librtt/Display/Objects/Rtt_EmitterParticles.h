// The particles of an emitter: their state, their birth from the emitter's parameters,
// their motion over a frame and the quads they are drawn as. One pass over the particles
// moves each one, retires the dead and writes the living one's four vertices straight into
// the emitter's vertex data; nothing is allocated after Allocate.
//
// A quad is four vertices (bottom-left, top-right, top-left, bottom-right) drawn as two
// indexed triangles (0, 1, 2 and 0, 3, 1): the driver shades four vertices a particle where
// six unindexed ones took half as much again. The vertices are compact (16 bytes: position,
// corner, colour; the emitter's program reads no user data). 16-bit indices reach 65 536
// vertices, so the vertices lie in blocks of kParticlesPerBlock particles, one geometry (and
// one draw) each.
#ifndef _Rtt_EmitterParticles_H__
#define _Rtt_EmitterParticles_H__

#include "Core/Rtt_Types.h"
#include "Display/Rtt_Matrix.h"
#include "renderer/Rtt_Geometry.h"

namespace Rtt
{

class EmitterParticles
{
	public:
		static const int kVerticesPerParticle = 4;
		static const int kIndicesPerParticle = 6;
		static const int kParticlesPerBlock = 16384;
		// The indices of one quad, from its first vertex.
		static const Geometry::Index kQuadIndices[kIndicesPerParticle];
		// The texture coordinates (u, v) of a quad's four vertices, as normalised 16-bit values.
		static const uint16_t kQuadCorners[kVerticesPerParticle][2];

		struct Particle
		{
			Matrix birth;
			float x, y;
			float vx, vy;
			float color[4];
			float colorChange[4];
			float rotation, rotationChange;
			float radialAcceleration, tangentialAcceleration;
			float radius, radiusChange;
			float angle, angularSpeed;
			float size, sizeChange;
			float timeToLive;
		};

		// How the particles of this frame reach the stage.
		struct Placement
		{
			bool followEmitter = false; // through the emitter's stage matrix, not their birth one
			Matrix emitter; // the emitter's stage matrix
			const Matrix* group = nullptr; // applied after the birth matrix, when set
			int mapping = 0; // the emitter's mapping (EmitterObject::Mapping)
			float colourScale = 1.0f; // the object's alpha, 0..1: textures hold premultiplied colour
		};


	public:
		EmitterParticles() = default;
		~EmitterParticles();
		EmitterParticles( const EmitterParticles& ) = delete;
		EmitterParticles& operator=( const EmitterParticles& ) = delete;

		// Room for max particles (any earlier ones are dropped); false when out of memory.
		bool Allocate( S32 max );
		void Free();

		// A new particle from the emitter's parameters (in the order of EmitterObject's
		// Parameter), born under the birth matrix (none when full).
		void Emit( const float* parameters, const Matrix& birth );
		// Ends every particle's life at the next Step.
		void ExpireAll();

		// Moves every particle by dt (EmitterObject::EmitterType: gravity or radial motion),
		// retires the dead (the last particle takes a dead one's place) and writes the quads
		// of the living ones (kVerticesPerParticle vertices each, in particle order) to the
		// blocks: particle i to blocks[i / kParticlesPerBlock], at quad i % kParticlesPerBlock.
		void Step( const float* parameters, int emitterType, float dt, const Placement& placement,
			Geometry::CompactVertex* const* blocks );

		S32 GetCount() const { return fCount; }
		S32 GetMax() const { return fMax; }
		bool IsAllocated() const { return nullptr != fParticles; }
		const Particle& Get( S32 i ) const { return fParticles[i]; }

	private:
		Particle* fParticles = nullptr;
		S32 fCount = 0;
		S32 fMax = 0;
};

} // namespace Rtt

#endif // _Rtt_EmitterParticles_H__
