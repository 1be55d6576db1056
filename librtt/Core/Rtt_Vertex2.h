// A point or texture coordinate: a pair of floats (x, y) or (u, v).
#ifndef _Rtt_Vertex2_H__
#define _Rtt_Vertex2_H__

namespace Rtt
{

struct Vertex2
{
	float x;
	float y;
};

inline bool operator==( const Vertex2& a, const Vertex2& b ) { return a.x == b.x && a.y == b.y; }
inline bool operator!=( const Vertex2& a, const Vertex2& b ) { return ! ( a == b ); }

} // namespace Rtt

#endif // _Rtt_Vertex2_H__
