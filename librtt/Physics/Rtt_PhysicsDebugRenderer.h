// Draws the physics world over (or instead of) the scene: every fixture's shape in the
// colour of its body's state, every joint, every body's frame and the particles, as
// translucent fills and opaque outlines. Bodies are drawn where their display objects are
// shown (the object's position on the stage, the body's rotation), so a body inside a moved
// group is drawn over its object.
//
// One geometry and one render-data record serve every primitive: each is written and handed
// to the renderer, which copies the vertices before the next one is written. The geometry
// only grows. Main thread, inside the scene's render pass.
#ifndef _Rtt_PhysicsDebugRenderer_H__
#define _Rtt_PhysicsDebugRenderer_H__

#include "Core/Rtt_SharedPtr.h"
#include "Physics/Rtt_PhysicsKit.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_RenderData.h"

class b2Body;

namespace Rtt
{

class Display;
class Geometry;
class PhysicsWorld;
class Renderer;
class TextureResource;

class PhysicsDebugRenderer
{
	public:
		typedef PhysicsKit::Vec2 Vec2;

		// What is drawn.
		enum Flag
		{
			kShapeBit = 0x01,
			kJointBit = 0x02,
			kBoundingBoxBit = 0x04,
			kPairBit = 0x08,
			kFrameBit = 0x10,
			kParticleBit = 0x20,

			kDefaultFlags = 0x3B // all but the bounding boxes
		};

		struct Color
		{
			float r, g, b;
		};

		static const Color kInactiveColor;
		static const Color kStaticColor;
		static const Color kKinematicColor;
		static const Color kAwakeColor;
		static const Color kAsleepColor;
		static const Color kJointColor;
		static const Color kTouchPointColor;
		static const Color kParticleColor;

		// The particle layer draws its particles through DrawParticles when the world asks
		// it (PhysicsWorld::SetParticleDebugSource).
		class ParticleSource
		{
			public:
				virtual void DrawParticles( PhysicsDebugRenderer& renderer ) = 0;

			protected:
				~ParticleSource() {}
		};

	public:
		explicit PhysicsDebugRenderer( Display& display );
		~PhysicsDebugRenderer();

		PhysicsDebugRenderer( const PhysicsDebugRenderer& ) = delete;
		PhysicsDebugRenderer& operator=( const PhysicsDebugRenderer& ) = delete;

	public:
		U32 GetFlags() const { return fFlags; }
		void SetFlags( U32 flags ) { fFlags = flags; }

		// Draws the world's bodies, particles (through particles, when given) and joints.
		void Draw( PhysicsWorld& world, Renderer& renderer, ParticleSource* particles );

	public:
		// Primitives; points in metres. They draw only during Draw.
		void DrawPolygon( const Vec2* points, int count, const Color& color, bool solid );
		// axis (a unit vector, optional) adds the segment from the centre along it.
		void DrawCircle( Vec2 centre, float radius, const Color& color, bool solid, const Vec2* axis );
		void DrawSegment( Vec2 p1, Vec2 p2, const Color& color );
		// The frame at position: 0.4 m along the turned x axis in red, y axis in green.
		void DrawTransform( Vec2 position, float angle );
		void DrawPoint( Vec2 p, float radius, const Color& color );
		void DrawBox( Vec2 lower, Vec2 upper, const Color& color );
		// A solid white circle of radius per particle at centre + offset (metres), whatever
		// the particles' own colours: the overlay shows where particles are, over a scene
		// that shows them in colour.
		void DrawParticles( const Vec2* centres, int count, float radius, Vec2 offset );

		// Content units per metre during Draw (1 otherwise).
		float GetPixelsPerMeter() const { return fPixelsPerMeter; }
		float GetMetersPerPixel() const { return fMetersPerPixel; }

	private:
		// Where a body is drawn: its display object's origin on the stage (metres) and the
		// body's rotation.
		struct Frame
		{
			Vec2 position;
			float c;
			float s;

			Vec2 Apply( Vec2 local ) const
			{
				return Vec2{ position.x + c * local.x - s * local.y, position.y + s * local.x + c * local.y };
			}
		};

		Frame FrameOf( b2Body* body ) const;
		static const Color& ColorOf( const b2Body* body );
		void DrawBody( b2Body* body, const Frame& frame );
		void DrawJoint( b2Joint* joint );

		// Room for count vertices in the geometry.
		Geometry::Vertex* Begin( int count );
		// Writes the point (metres) as vertex i.
		void Put( int i, Vec2 p );
		// Colours the count vertices and hands them to the renderer as mode.
		void Emit( int count, int mode, const Color& color, float alpha );

	private:
		Display& fDisplay;
		Renderer* fRenderer;
		Geometry* fGeometry;
		SharedPtr< TextureResource > fWhite;
		RenderData fData;
		U32 fFlags;
		float fPixelsPerMeter;
		float fMetersPerPixel;
};

} // namespace Rtt

#endif // _Rtt_PhysicsDebugRenderer_H__
