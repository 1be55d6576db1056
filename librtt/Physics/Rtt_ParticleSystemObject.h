// The display object of physics.newParticleSystem: it owns one particle system of the
// physics world and draws every particle as a textured quad of the image radius, all from
// one geometry in one draw. The particles live in the world's units; the object places
// them at their position times the world's pixels per metre, through its own stage
// transform (moving the object moves where the particles are drawn, not where they are
// simulated).
//
// The world may go (physics.stop()) before the object: the kit then tells the object,
// which forgets the system, draws nothing more, and answers its Lua methods with a logged
// error and its particle properties with nil.
#ifndef _Rtt_ParticleSystemObject_H__
#define _Rtt_ParticleSystemObject_H__

#include "Core/Rtt_SharedPtr.h"
#include "Display/Objects/Rtt_DisplayObject.h"
#include "Display/Rtt_MUpdatable.h"
#include "Physics/Rtt_ParticleSystem.h"
#include "renderer/Rtt_RenderData.h"

struct lua_State;

namespace Rtt
{

class PhysicsWorld;
class Scene;
class TextureResource;

class ParticleSystemObject : public DisplayObject, public MUpdatable, public ParticleSystem::Owner
{
	public:
		typedef DisplayObject Super;

		// physics.newParticleSystem( [params] ).
		static int NewParticleSystem( lua_State* L );

		// The particle system object at index (null for anything else).
		static ParticleSystemObject* ToObject( lua_State* L, int index );

	public:
		ParticleSystemObject();
		~ParticleSystemObject() override;

	public:
		// DisplayObject
		void Prepare( const Display& display ) override;
		void Draw( Renderer& renderer ) const override;
		void GetSelfBounds( Rect& rect ) const override;
		bool HitTest( float contentX, float contentY ) override;
		bool CanCull() const override;
		const LuaProxyVTable& ProxyVTable() const override;
		void DidSetMask( BitmapMask* mask, Uniform* uniform ) override;

		// MUpdatable: the particles are redrawn at the next Prepare.
		void QueueUpdate() override { fDirty = true; }

		// ParticleSystem::Owner
		void ParticleSystemGone( ParticleSystem* system ) override;

	public:
		// Null once the world has gone.
		ParticleSystem* GetSystem() const { return fSystem; }
		float GetPixelsPerMeter() const { return fPixelsPerMeter; }
		float GetImageRadius() const { return fImageRadiusX; }
		void SetImageRadius( float r ) { fImageRadiusX = fImageRadiusY = r; fDirty = true; }
		const RenderData& GetRenderData() const { return fData; }

	public:
		// The Lua methods (the object is argument 1).
		static int ApplyForce( lua_State* L );
		static int ApplyLinearImpulse( lua_State* L );
		static int CreateGroup( lua_State* L );
		static int CreateParticle( lua_State* L );
		static int DestroyParticles( lua_State* L );
		static int QueryRegion( lua_State* L );
		static int RayCast( lua_State* L );

	private:
		// The system of the method's object; logs why and answers null when there is none.
		static ParticleSystemObject* Live( lua_State* L, const char* method );
		void UpdateGeometry();
		void ReserveGeometry();
		void Release();

	private:
		bool fDirty;
		float fPixelsPerMeter;
		float fMetresPerPixel;
		float fImageRadiusX;
		float fImageRadiusY;
		PhysicsKit* fKit;
		PhysicsWorld* fWorld;
		ParticleSystem* fSystem;
		SharedPtr< TextureResource > fTexture;
		RenderData fData;
		Scene* fScene;
};

} // namespace Rtt

#endif // _Rtt_ParticleSystemObject_H__
