// The display object of display.newEmitter: a 2-D particle effect described by a
// particle-designer parameter table. Particles are emitted at a constant rate, moved in
// gravity or radial mode, and their colour, size and rotation change linearly over their
// life. All particles of an emitter are drawn as textured quads, with one texture and one
// blend function: four vertices and six fixed indices a quad, in one geometry and one draw
// for each block of EmitterParticles::kParticlesPerBlock particles.
//
// The simulation runs once per frame from Prepare: the scene's updatables mark the emitter
// (QueueUpdate), and the next Prepare advances it by the display's frame time. An emitter
// that does not render (invisible and not hit-testable) is therefore frozen.
#ifndef _Rtt_EmitterObject_H__
#define _Rtt_EmitterObject_H__

#include "Core/Rtt_SharedPtr.h"
#include "Display/Objects/Rtt_DisplayObject.h"
#include "Display/Objects/Rtt_EmitterParticles.h"
#include "Display/Rtt_MUpdatable.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_RenderData.h"

#include <string>

namespace Rtt
{

class Scene;
class TextureResource;

class EmitterObject : public DisplayObject, public MUpdatable
{
	public:
		typedef DisplayObject Super;

		enum State
		{
			kPlaying = 0,
			kStopped,
			kPaused
		};

		enum EmitterType
		{
			kGravity = 0,
			kRadial
		};

		// How particle space maps to the stage: "legacy" draws squares of the particle size
		// in stage units; the others follow the emitter's scale (and skew) by their rules.
		enum Mapping
		{
			kLegacy = 0,
			kRescale,
			kRescaleX,
			kRescaleY,
			kRescaleMin,
			kRescaleMax,
			kRescaleMean
		};

		// The float parameters in the order of the property table's keys (gravityx ..
		// duration); KeyForParameter gives their names.
		enum Parameter
		{
			kGravityX = 0, kGravityY,
			kStartColorRed, kStartColorGreen, kStartColorBlue, kStartColorAlpha,
			kStartColorVarianceRed, kStartColorVarianceGreen, kStartColorVarianceBlue, kStartColorVarianceAlpha,
			kFinishColorRed, kFinishColorGreen, kFinishColorBlue, kFinishColorAlpha,
			kFinishColorVarianceRed, kFinishColorVarianceGreen, kFinishColorVarianceBlue, kFinishColorVarianceAlpha,
			kStartParticleSize, kStartParticleSizeVariance, kFinishParticleSize, kFinishParticleSizeVariance,
			kMaxRadius, kMaxRadiusVariance, kMinRadius, kMinRadiusVariance,
			kRotatePerSecond, kRotatePerSecondVariance,
			kRotationStart, kRotationStartVariance, kRotationEnd, kRotationEndVariance,
			kSpeed, kSpeedVariance,
			kEmissionRate,
			kRadialAcceleration, kRadialAccelVariance, kTangentialAcceleration, kTangentialAccelVariance,
			kSourcePositionVarianceX, kSourcePositionVarianceY,
			kAngle, kAngleVariance,
			kParticleLifespan, kParticleLifespanVariance,
			kDuration,
			kNumParameters
		};

		// The absolute-position setting without a group: particles stay where they were
		// born (kRelativeToBirth) or follow the emitter (kFollowEmitter).
		enum { kRelativeToBirth = -1, kFollowEmitter = 0 };

		// The largest particle count an emitter holds (larger requests are reduced to it).
		static const S32 kMaxParticleLimit = 65536;
		static const int kMaxBlocks = kMaxParticleLimit / EmitterParticles::kParticlesPerBlock;

		typedef EmitterParticles::Particle Particle;

	public:
		// The key of a float parameter ("gravityx" ...); null outside the range.
		static const char* KeyForParameter( int parameter );
		static const char* GetStateName( int state );
		// The mapping of a name ("legacy", "rescale", ...); any other name (or null) gives
		// defaultMapping.
		static int MappingForName( const char* name, int defaultMapping );

	public:
		EmitterObject();
		~EmitterObject() override;

		// Reads the parameter table at index 1 (argument 2: an optional base directory for
		// the texture). Logs why and answers false when the emitter cannot be made.
		bool Initialize( lua_State* L, Display& display );

		// The texture file the parameters named ("" when they named none).
		const std::string& GetTextureFileName() const { return fTextureFileName; }

	public:
		// DisplayObject
		void Prepare( const Display& display ) override;
		void Draw( Renderer& renderer ) const override;
		void GetSelfBounds( Rect& rect ) const override;
		bool HitTest( float contentX, float contentY ) override;
		bool CanCull() const override;
		const LuaProxyVTable& ProxyVTable() const override;
		void DidSetMask( BitmapMask* mask, Uniform* uniform ) override;

		// MUpdatable: the next Prepare advances the simulation.
		void QueueUpdate() override { fUpdatePending = true; }

	public:
		void Start();
		void Stop();
		void Pause();
		int GetState() const { return fState; }

		// Advances the simulation by dt seconds (above 1 second: one 30th of a second),
		// emitting, moving, retiring and writing the vertices of the particles.
		void Update( float dt );

		float GetParameter( int parameter ) const;
		void SetParameter( int parameter, float value );
		S32 GetMaxParticles() const { return fMaxParticles; }
		S32 GetParticleCount() const { return fParticles.GetCount(); }
		const Particle& GetParticle( S32 index ) const { return fParticles.Get( index ); }
		int GetEmitterType() const { return fEmitterType; }
		int GetMapping() const { return fMapping; }
		// The render data of a block of particles (block < GetBlockCount()).
		const RenderData& GetRenderData( int block = 0 ) const { return fData[block]; }
		int GetBlockCount() const { return fBlockCount; }

		// The group whose space particles live in (null: none, see IsFollowingEmitter).
		// Setting a group answers false (and keeps it) when it is not an ancestor.
		GroupObject* GetAbsolutePositionGroup() { return ValidateAbsolutePosition() ? fAbsoluteGroup : nullptr; }
		bool SetAbsolutePositionGroup( GroupObject* group );
		void SetAbsolutePosition( bool followEmitter );
		// True for the plain settings and for a group that still is an ancestor (up to the
		// first render-target root); otherwise the setting becomes kRelativeToBirth.
		bool ValidateAbsolutePosition();

	private:
		// At least 2^-23 particles a second.
		void SetEmissionRate( float rate );
		void FreeResources();

	private:
		float fParameters[kNumParameters];
		int fEmitterType;
		S32 fMaxParticles;
		int fBlendSource;
		int fBlendDestination;
		std::string fTextureFileName;

		bool fUpdatePending;
		// The vertices changed since the renderer was last asked to upload them.
		mutable bool fUploadPending;
		int fAbsoluteMode; // kRelativeToBirth, kFollowEmitter, or 1 with fAbsoluteGroup
		GroupObject* fAbsoluteGroup;
		float fEmitCounter;
		float fElapsed;
		EmitterParticles fParticles;
		int fMapping;
		int fState;
		SharedPtr< TextureResource > fTexture;
		RenderData fData[kMaxBlocks];
		int fBlockCount;
		Scene* fScene;
};

} // namespace Rtt

#endif // _Rtt_EmitterObject_H__
