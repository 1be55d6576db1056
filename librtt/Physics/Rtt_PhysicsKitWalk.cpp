// The kit's read-only walks over fixtures and joints, for drawing the world.
#include "Physics/Rtt_PhysicsKit.h"

#include <box2d/box2d.h>

#include <algorithm>

namespace Rtt
{

// Null in gives null out, here and in both GetNext methods, so a loop can feed each result
// straight back in and stop at null.
b2Fixture*
PhysicsKit::GetFixtureList( b2Body* body )
{
	return body ? body->GetFixtureList() : nullptr;
}

b2Fixture*
PhysicsKit::GetNext( b2Fixture* fixture )
{
	return fixture ? fixture->GetNext() : nullptr;
}

// The result is reset first, so a null fixture or a shape outside the three cases, such as a
// chain, yields kOtherOutline with no points. Coordinates stay relative to the body, as the shape
// stores them.
void
PhysicsKit::GetOutline( const b2Fixture* fixture, Outline& out )
{
	out.kind = Outline::kOtherOutline;
	out.count = 0;
	out.radius = 0.0f;
	const b2Shape* shape = fixture ? fixture->GetShape() : nullptr;
	if ( ! shape ) { return; }
	auto put = [&out]( const b2Vec2& v ) { out.points[out.count++] = Vec2{ v.x, v.y }; };
	switch ( shape->GetType() )
	{
		case b2Shape::e_circle:
		{
			const b2CircleShape* circle = static_cast< const b2CircleShape* >( shape );
			out.kind = Outline::kCircleOutline;
			put( circle->m_p );
			out.radius = circle->m_radius;
			break;
		}
		case b2Shape::e_edge:
		{
			const b2EdgeShape* edge = static_cast< const b2EdgeShape* >( shape );
			out.kind = Outline::kEdgeOutline;
			put( edge->m_vertex1 );
			put( edge->m_vertex2 );
			break;
		}
		case b2Shape::e_polygon:
		{
			const b2PolygonShape* polygon = static_cast< const b2PolygonShape* >( shape );
			out.kind = Outline::kPolygonOutline;
			// put checks no bound, so the copy is capped here: a box gives 4 points.
			const int n = std::min( polygon->m_count, (int)kMaxPolygonPoints );
			for ( int i = 0; i < n; ++i ) { put( polygon->m_vertices[i] ); }
			break;
		}
		default:
			break;
	}
}

b2Joint*
PhysicsKit::GetJointList() const
{
	return fWorld->GetJointList();
}

b2Joint*
PhysicsKit::GetNext( b2Joint* joint )
{
	return joint ? joint->GetNext() : nullptr;
}

// The cast is needed because Box2D's GetBodyA is not a const member.
b2Body*
PhysicsKit::GetBodyA( const b2Joint* joint )
{
	return joint ? const_cast< b2Joint* >( joint )->GetBodyA() : nullptr;
}

b2Body*
PhysicsKit::GetBodyB( const b2Joint* joint )
{
	return joint ? const_cast< b2Joint* >( joint )->GetBodyB() : nullptr;
}

} // namespace Rtt
