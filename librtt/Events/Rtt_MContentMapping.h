// How the display maps screen points to content coordinates and back: what the pointer
// events and the native objects ask of it. The display implements it beside
// MRuntimeDisplay; the pointer dispatch finds it on the Runtime's display.
#ifndef _Rtt_MContentMapping_H__
#define _Rtt_MContentMapping_H__

namespace Rtt
{

class MContentMapping
{
	public:
		// Content units per screen point.
		virtual float ContentScaleX() const = 0;
		virtual float ContentScaleY() const = 0;

		// The content origin: content = screen × scale − origin.
		virtual float ContentOriginX() const = 0;
		virtual float ContentOriginY() const = 0;

		// The scale factors from content units to screen points.
		virtual void CalculateContentToScreenScale( float& sx, float& sy ) const = 0;

	protected:
		virtual ~MContentMapping() {}
};

} // namespace Rtt

#endif // _Rtt_MContentMapping_H__
