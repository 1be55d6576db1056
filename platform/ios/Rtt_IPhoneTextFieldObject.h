// The text field (one line) and the text box (several lines): native display objects over
// the host's editable text widget. They answer the widgets' Lua keys, take the keyboard
// while they are the first responder, and report editing to Lua as "userInput" events:
// "began" and "ended" with the focus, "editing" 0.05 seconds (engine clock) after each
// accepted change (sooner when "submitted" or "ended" comes first: edits go before them),
// and "submitted" for the return key of a field.
#ifndef _Rtt_IPhoneTextFieldObject_H__
#define _Rtt_IPhoneTextFieldObject_H__

#include "Rtt_IPhoneDisplayObject.h"
#include "platform/host/native/Rtt_HostTextWidget.h"

#include <memory>
#include <string>
#include <vector>

namespace Rtt
{

class IPhoneTextWidgetObject : public IPhoneDisplayObject, public HostTextWidget::Delegate
{
	public:
		IPhoneTextWidgetObject( const Rect& bounds, bool multiline );
		~IPhoneTextWidgetObject() override;

	public:
		bool Initialize() override;
		int ValueForKey( lua_State* L, const char* key ) const override;
		bool SetValueForKey( lua_State* L, const char* key, int valueIndex ) override;

		// Focus: the widget becomes the first responder ("began") or stops being it ("ended").
		void BecomeFirstResponder();
		void ResignFirstResponder();
		// The widget being edited, or null.
		static IPhoneTextWidgetObject* GetActive();

		HostTextWidget& GetWidget() { return fWidget; }
		// The font made as large as one line of it fits the content height (inner margins
		// included); the content height that fits one line of the font.
		void FitFontToHeight( float contentHeight );
		float HeightFittingFont() const;
		bool IsTextBox() const { return fWidget.IsMultiline(); }

	public:
		// HostTextWidget::Delegate
		bool ShouldChange( int start, int numDeleted, const std::string& replacement ) override;
		void DidChange( int start, int numDeleted, const std::string& replacement, const std::string& oldText ) override;
		void DidSubmit() override;
		void DidTap() override;
		void DidLoseKeyboard() override { ResignFirstResponder(); }

	protected:
		void SetViewBackground( bool has ) override;
		bool ViewHasBackground() const override;
		// A resized window changes the content scale: the font's pixel size follows it.
		void ViewDidResize() override;

	private:
		struct PendingEdit
		{
			double dueMs;
			int start;
			int numDeleted;
			std::string replacement;
			std::string oldText;
			std::string newText;
		};
		// Content units per font pixel: the coarser of the display's two scales (times the
		// view's content scale, 1 on this host), so that a font sized in content units fits
		// the field along both axes when they scale differently (zoomStretch).
		float FontScale() const;
		// Content units per screen pixel down the view: what heights convert by.
		float HeightScale() const;
		void ApplyFontSize( float pixels );
		// The size the game gives (content units while fIsFontSizeScaled, else pixels) and
		// the font made at the pixel size it stands for at the present scale.
		void SetGameSize( float size );
		void ApplyGameSize();
		// The platform's standard size in the game's units.
		float DefaultGameSize() const;
		// One line of the font per pixel of its size; the margins above and below, in content units.
		float LineHeightPerPixel() const;
		float InnerMargins() const;
		// Sends the edits whose delay passed (all: every one); false when a listener removed
		// the object.
		bool SendPendingEdits( bool all );
		double NowMs() const;

	private:
		HostTextWidget fWidget;
		bool fIsFontSizeScaled;
		float fGameSize; // what "size" answers: the game's own number
		float fAppliedScale; // the FontScale the font's pixel size was made for
		bool fNoEmoji;
		int fKeyboardType;
		int fReturnKey;
		int fAutocorrection;
		int fSpellChecking;
		int fClearButtonMode;
		std::vector< PendingEdit > fPending;
		std::shared_ptr< IPhoneTextWidgetObject* > fSelf; // cleared on destruction; queued work checks it
};

class IPhoneTextFieldObject : public IPhoneTextWidgetObject
{
	public:
		explicit IPhoneTextFieldObject( const Rect& bounds ) : IPhoneTextWidgetObject( bounds, false ) {}
		const LuaProxyVTable& ProxyVTable() const override { return GetProxyVTable( kTextField ); }
};

class IPhoneTextBoxObject : public IPhoneTextWidgetObject
{
	public:
		explicit IPhoneTextBoxObject( const Rect& bounds ) : IPhoneTextWidgetObject( bounds, true ) {}
		const LuaProxyVTable& ProxyVTable() const override { return GetProxyVTable( kTextBox ); }
};

} // namespace Rtt

#endif // _Rtt_IPhoneTextFieldObject_H__
