/*
 * Walks the kit's bodies, particles and joints and turns each into fans, line loops and segments
 * for the renderer. Draw sets the renderer and the metre scale, the walking methods compute points
 * in metres, and the primitives pass through Begin, Put and Emit, which size the shared geometry,
 * fill it and submit it. Since that geometry is reused, a primitive must be emitted before the
 * next one begins. Draw clears the renderer at the end, which turns the primitives into no-ops
 * outside it.
 */
#include "Physics/Rtt_PhysicsDebugRenderer.h"

#include "Display/Objects/Rtt_DisplayObject.h"
#include "Display/Rtt_Display.h"
#include "Display/Shader/Rtt_DefaultShader.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "Physics/Rtt_PhysicsWorld.h"
#include "renderer/Rtt_Renderer.h"

#include <cmath>

namespace Rtt
{

const PhysicsDebugRenderer::Color PhysicsDebugRenderer::kInactiveColor = { 0.5f, 0.5f, 0.3f };
const PhysicsDebugRenderer::Color PhysicsDebugRenderer::kStaticColor = { 0.5f, 0.9f, 0.5f };
const PhysicsDebugRenderer::Color PhysicsDebugRenderer::kKinematicColor = { 0.5f, 0.5f, 0.9f };
const PhysicsDebugRenderer::Color PhysicsDebugRenderer::kAwakeColor = { 0.95f, 0.75f, 0.5f };
const PhysicsDebugRenderer::Color PhysicsDebugRenderer::kAsleepColor = { 0.55f, 0.55f, 0.55f };
const PhysicsDebugRenderer::Color PhysicsDebugRenderer::kJointColor = { 0.5f, 0.8f, 0.8f };
const PhysicsDebugRenderer::Color PhysicsDebugRenderer::kTouchPointColor = { 0.0f, 1.0f, 0.0f };
const PhysicsDebugRenderer::Color PhysicsDebugRenderer::kParticleColor = { 1.0f, 1.0f, 1.0f };

namespace
{

// Sixteen steps of pi / 8 make the full 2 pi, so this count and the step below have to change
// together.
const int kCircleSegments = 16;
const float kCircleStep = 0.3926991f; // pi / 8
const float kAxisLength = 0.4f; // metres
const float kChainVertexRadius = 0.05f; // metres
const PhysicsDebugRenderer::Color kRed = { 1.0f, 0.0f, 0.0f };
const PhysicsDebugRenderer::Color kGreen = { 0.0f, 1.0f, 0.0f };

} // namespace

PhysicsDebugRenderer::PhysicsDebugRenderer( Display& display )
:	fDisplay( display ),
	fRenderer( nullptr ),
	fGeometry( new Geometry( display.GetAllocator(), Geometry::kTriangleFan, 0, 0, false ) ),
	fWhite( display.GetTextureRegistry().GetDefault() ),
	fData(),
	fFlags( kDefaultFlags ),
	fPixelsPerMeter( 1.0f ),
	fMetersPerPixel( 1.0f )
{
	// The render data points at the one geometry and the texture for the renderer's whole life;
	// just the program is looked up again for each Draw. A missing default texture leaves the
	// pointer null and Draw then returns early.
	fData.fGeometry = fGeometry;
	fData.fFillTexture0 = fWhite.NotNull() ? fWhite->GetTexture() : nullptr;
}

PhysicsDebugRenderer::~PhysicsDebugRenderer()
{
	// Never stored on the GPU: the renderer copies its vertices into its own batches.
	delete fGeometry;
}

// ----------------------------------------------------------------------------
// The world
// ----------------------------------------------------------------------------

void
PhysicsDebugRenderer::Draw( PhysicsWorld& world, Renderer& renderer, ParticleSource* particles )
{
	PhysicsKit* kit = world.GetKit();
	// The display's plain program draws the vertex colours over the white texture.
	fData.fProgram = DefaultShader::GetProgram( fDisplay, false );
	// Returning before fRenderer is set leaves the object in its idle state, with both scales
	// still at 1.
	if ( ! kit || ! fData.fProgram || ! fData.fFillTexture0 ) { return; }
	fRenderer = &renderer;
	fPixelsPerMeter = world.GetPixelsPerMeter();
	// Both scales are kept since shapes go from metres to content units and object positions go
	// the other way: at 30 pixels per metre, 60 units become 2 metres.
	fMetersPerPixel = 1.0f / fPixelsPerMeter;

	if ( fFlags & ( kShapeBit | kFrameBit ) )
	{
		for ( b2Body* body = kit->GetBodyList(); body; body = PhysicsKit::GetNext( body ) )
		{
			void* data = PhysicsKit::GetUserData( body );
			// The ground body carries a marker instead of a display object, so it has no shown
			// position and is skipped.
			if ( ! data || data == PhysicsWorld::GroundBodyMarker() ) { continue; }
			DrawBody( body, FrameOf( body ) );
		}
	}
	// Particles come after the bodies and before the joints, so the joint lines are submitted
	// last.
	if ( ( fFlags & kParticleBit ) && particles ) { particles->DrawParticles( *this ); }
	if ( fFlags & kJointBit )
	{
		for ( b2Joint* joint = kit->GetJointList(); joint; joint = PhysicsKit::GetNext( joint ) )
		{
			DrawJoint( joint );
		}
	}

	// Back to idle: the primitives test this pointer, and the header promises a scale of 1 outside
	// Draw.
	fRenderer = nullptr;
	fPixelsPerMeter = 1.0f;
	fMetersPerPixel = 1.0f;
}

PhysicsDebugRenderer::Frame
PhysicsDebugRenderer::FrameOf( b2Body* body ) const
{
	const float angle = PhysicsKit::GetAngle( body );
	// The body's own position is the fallback; it stays for the ground body, which joints may be
	// attached to.
	Frame frame = { PhysicsKit::GetPosition( body ), std::cos( angle ), std::sin( angle ) };
	void* data = PhysicsKit::GetUserData( body );
	if ( data && data != PhysicsWorld::GroundBodyMarker() )
	{
		// The body's origin is the object's origin, which lies at minus the anchor offset
		// in the object's own coordinates when the object offsets with its anchor.
		DisplayObject* object = static_cast< DisplayObject* >( data );
		// With an anchor offset of (10, 5) the point converted is (-10, -5); without one it is (0,
		// 0). LocalToContent changes the point in place to its position on the stage.
		Vertex2 origin = { 0.0f, 0.0f };
		if ( object->ShouldOffsetWithAnchor() )
		{
			const Vertex2 offset = object->GetAnchorOffset();
			origin = Vertex2{ -offset.x, -offset.y };
		}
		object->LocalToContent( origin );
		frame.position = Vec2{ origin.x * fMetersPerPixel, origin.y * fMetersPerPixel };
	}
	return frame;
}

const PhysicsDebugRenderer::Color&
PhysicsDebugRenderer::ColorOf( const b2Body* body )
{
	// Tested in order of precedence: a disabled body shows as inactive whatever its type, and
	// being awake or asleep shows just for bodies that are neither static nor kinematic.
	if ( ! PhysicsKit::IsEnabled( body ) ) { return kInactiveColor; }
	switch ( PhysicsKit::GetType( body ) )
	{
		case PhysicsKit::kStaticBody: return kStaticColor;
		case PhysicsKit::kKinematicBody: return kKinematicColor;
		default: return PhysicsKit::IsAwake( body ) ? kAwakeColor : kAsleepColor;
	}
}

void
PhysicsDebugRenderer::DrawBody( b2Body* body, const Frame& frame )
{
	if ( fFlags & kShapeBit )
	{
		const Color& color = ColorOf( body );
		PhysicsKit::Outline outline;
		for ( b2Fixture* f = PhysicsKit::GetFixtureList( body ); f; f = PhysicsKit::GetNext( f ) )
		{
			PhysicsKit::GetOutline( f, outline );
			Vec2* p = outline.points;
			// The points are moved in place, which is fine because GetOutline fills the outline
			// afresh for the next fixture.
			for ( int i = 0; i < outline.count; ++i ) { p[i] = frame.Apply( p[i] ); }
			switch ( outline.kind )
			{
				case PhysicsKit::Outline::kCircleOutline:
				{
					// The body's x axis as a unit vector, so the spoke inside the circle shows how
					// far the body has turned.
					const Vec2 axis = { frame.c, frame.s };
					DrawCircle( p[0], outline.radius, color, true, &axis );
					break;
				}
				case PhysicsKit::Outline::kEdgeOutline:
					// A link of a chain: the segment and a small circle at both its ends.
					DrawSegment( p[0], p[1], color );
					DrawCircle( p[0], kChainVertexRadius, color, false, nullptr );
					DrawCircle( p[1], kChainVertexRadius, color, false, nullptr );
					break;
				case PhysicsKit::Outline::kPolygonOutline:
					DrawPolygon( p, outline.count, color, true );
					break;
				default:
					break;
			}
		}
	}
	// The frame keeps a cosine and a sine; atan2 recovers the angle that DrawTransform takes.
	if ( fFlags & kFrameBit ) { DrawTransform( frame.position, std::atan2( frame.s, frame.c ) ); }
}

void
PhysicsDebugRenderer::DrawJoint( b2Joint* joint )
{
	b2Body* bodyA = PhysicsKit::GetBodyA( joint );
	b2Body* bodyB = PhysicsKit::GetBodyB( joint );
	const Frame a = FrameOf( bodyA ), b = FrameOf( bodyB );
	const PhysicsKit::JointType type = PhysicsKit::GetJointType( joint );
	float value[2];
	auto read = [&]( PhysicsKit::JointValue which ) -> Vec2
	{
		// A value the joint's kind does not have becomes the origin, so value is not read unset.
		// An inverse time step of 0 suffices because anchors do not depend on it.
		if ( ! PhysicsKit::GetJointValue( joint, which, 0.0f, value ) ) { return Vec2{ 0.0f, 0.0f }; }
		return Vec2{ value[0], value[1] };
	};

	Vec2 p1, p2;
	// These three kinds offer no local anchors through the kit, so their world anchors are read
	// instead. Local anchors go through the frames, which places them where the display objects
	// are shown.
	const bool localAnchors = PhysicsKit::kPulleyJoint != type && PhysicsKit::kTouchJoint != type
		&& PhysicsKit::kGearJoint != type;
	if ( localAnchors )
	{
		p1 = a.Apply( read( PhysicsKit::kLocalAnchorA ) );
		p2 = b.Apply( read( PhysicsKit::kLocalAnchorB ) );
	}
	else
	{
		p1 = read( PhysicsKit::kAnchorA );
		p2 = read( PhysicsKit::kAnchorB );
	}

	switch ( type )
	{
		case PhysicsKit::kDistanceJoint:
			DrawSegment( p1, p2, kJointColor );
			break;
		case PhysicsKit::kPulleyJoint:
		{
			const Vec2 groundA = read( PhysicsKit::kGroundAnchorA ), groundB = read( PhysicsKit::kGroundAnchorB );
			DrawSegment( groundA, p1, kJointColor );
			DrawSegment( groundB, p2, kJointColor );
			DrawSegment( groundA, groundB, kJointColor );
			break;
		}
		case PhysicsKit::kTouchJoint:
			DrawSegment( p1, p2, kJointColor );
			// Dividing by the scale gives a fixed size on the stage: at 30 pixels per metre the
			// radius is 0.1 metres, which Put turns back into 3 units.
			DrawPoint( p1, 3.0f * fMetersPerPixel, kTouchPointColor );
			DrawPoint( p2, 3.0f * fMetersPerPixel, kTouchPointColor );
			break;
		default:
			// The path runs from body A's origin to its anchor, across to the other anchor and on
			// to body B's origin. When the anchors coincide, as in an intact pivot, the middle
			// segment has no length.
			DrawSegment( a.position, p1, kJointColor );
			DrawSegment( p1, p2, kJointColor );
			DrawSegment( b.position, p2, kJointColor );
			break;
	}
}

// ----------------------------------------------------------------------------
// Primitives
// ----------------------------------------------------------------------------

Geometry::Vertex*
PhysicsDebugRenderer::Begin( int count )
{
	if ( fGeometry->GetVerticesAllocated() < (U32)count ) { fGeometry->Resize( (U32)count, false ); }
	// The used count follows the current primitive while the allocation stays at the largest so
	// far, so a segment after a circle draws 2 vertices and not 16.
	fGeometry->SetVerticesUsed( (U32)count );
	return fGeometry->GetVertexData();
}

void
PhysicsDebugRenderer::Put( int i, Vec2 p )
{
	Geometry::Vertex& v = fGeometry->GetVertexData()[i];
	// Zeroing first clears what the previous primitive left in the fields not set below.
	v.Zero();
	v.x = p.x * fPixelsPerMeter;
	v.y = p.y * fPixelsPerMeter;
	v.q = 1.0f;
}

void
PhysicsDebugRenderer::Emit( int count, int mode, const Color& color, float alpha )
{
	// Colours are premultiplied by alpha, as the renderer's blending expects.
	Geometry::Vertex::SetColor( (U32)count, fGeometry->GetVertexData(), color.r * alpha, color.g * alpha,
		color.b * alpha, alpha );
	fGeometry->SetPrimitiveType( (Geometry::Mode)mode );
	fRenderer->Insert( &fData );
}

void
PhysicsDebugRenderer::DrawPolygon( const Vec2* points, int count, const Color& color, bool solid )
{
	if ( ! fRenderer || count < 2 ) { return; }
	Begin( count );
	for ( int i = 0; i < count; ++i ) { Put( i, points[i] ); }
	// Fill and outline share the same vertices; Emit recolours them for each pass. A red of 0.9 at
	// alpha 0.5 is stored as 0.45 in the fill and as 0.9 in the outline.
	if ( solid ) { Emit( count, Geometry::kTriangleFan, color, 0.5f ); }
	Emit( count, Geometry::kLineLoop, color, 1.0f );
}

void
PhysicsDebugRenderer::DrawCircle( Vec2 centre, float radius, const Color& color, bool solid, const Vec2* axis )
{
	if ( ! fRenderer ) { return; }
	Begin( kCircleSegments );
	for ( int k = 0; k < kCircleSegments; ++k )
	{
		const float angle = k * kCircleStep;
		Put( k, Vec2{ centre.x + radius * std::cos( angle ), centre.y + radius * std::sin( angle ) } );
	}
	if ( solid ) { Emit( kCircleSegments, Geometry::kTriangleFan, color, 0.5f ); }
	Emit( kCircleSegments, Geometry::kLineLoop, color, 1.0f );
	if ( solid && axis )
	{
		// DrawSegment overwrites the first two vertices of the shared geometry, so the spoke has
		// to come after both passes of the circle.
		DrawSegment( centre, Vec2{ centre.x + radius * axis->x, centre.y + radius * axis->y }, color );
	}
}

void
PhysicsDebugRenderer::DrawSegment( Vec2 p1, Vec2 p2, const Color& color )
{
	if ( ! fRenderer ) { return; }
	Begin( 2 );
	Put( 0, p1 );
	Put( 1, p2 );
	Emit( 2, Geometry::kLines, color, 1.0f );
}

void
PhysicsDebugRenderer::DrawTransform( Vec2 position, float angle )
{
	const float c = std::cos( angle ), s = std::sin( angle );
	DrawSegment( position, Vec2{ position.x + kAxisLength * c, position.y + kAxisLength * s }, kRed );
	// The y axis is the x axis (c, s) turned by a quarter, (-s, c): at angle 0 the ends lie 0.4
	// metres along x and along y.
	DrawSegment( position, Vec2{ position.x - kAxisLength * s, position.y + kAxisLength * c }, kGreen );
}

void
PhysicsDebugRenderer::DrawPoint( Vec2 p, float radius, const Color& color )
{
	DrawCircle( p, radius, color, true, nullptr );
}

void
PhysicsDebugRenderer::DrawBox( Vec2 lower, Vec2 upper, const Color& color )
{
	// The corners run around the perimeter; any other order would make the line loop cross itself.
	const Vec2 corners[4] = { lower, Vec2{ upper.x, lower.y }, upper, Vec2{ lower.x, upper.y } };
	if ( ! fRenderer ) { return; }
	Begin( 4 );
	for ( int i = 0; i < 4; ++i ) { Put( i, corners[i] ); }
	Emit( 4, Geometry::kLineLoop, color, 1.0f );
}

void
PhysicsDebugRenderer::DrawParticles( const Vec2* centres, int count, float radius, Vec2 offset )
{
	for ( int i = 0; i < count && fRenderer; ++i )
	{
		DrawCircle( Vec2{ centres[i].x + offset.x, centres[i].y + offset.y }, radius, kParticleColor, true, nullptr );
	}
}

} // namespace Rtt
