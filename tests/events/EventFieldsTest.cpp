// Every event class pushes exactly the Lua fields it documents: one row per event (and per
// form of an event), comparing the whole event table, so missing and extra keys both fail.
#include "EventsTestSupport.h"

#include "Events/Rtt_ApplicationEvents.h"
#include "Events/Rtt_CollisionEvents.h"
#include "Events/Rtt_FrameEvent.h"
#include "Events/Rtt_InputEvents.h"
#include "Events/Rtt_MapEvents.h"
#include "Events/Rtt_NativeObjectEvents.h"
#include "Events/Rtt_PointerEvent.h"
#include "Events/Rtt_ResultEvents.h"
#include "Events/Rtt_SensorEvents.h"
#include "Events/Rtt_SystemEvent.h"
#include "Events/Rtt_DeviceOrientation.h"
#include "Platform/Rtt_PlatformEventSound.h"

#include <functional>

using namespace Rtt;
using namespace EventsTest;

namespace
{

// One row of the table below. The event comes from a factory, so it isn't built until the loop
// reaches the row, after the clock has been moved. The expected values use the notation of
// Describe(): a one-letter type prefix and the value for strings, numbers and booleans, and a bare
// word such as "table" or "light" for values whose contents are not compared.
struct FieldCase
{
	const char* label;
	// Returns a plain new pointer that the caller owns. The lambdas that capture `this` use the
	// fixture's fakes, so those rows can only run while the fixture is alive.
	std::function< MEvent*() > make;
	// The complete table, so a key left out here must be absent from the event. Null input shows
	// up in two ways: the two null parts of mapAddress add no key at all, while a null response in
	// networkRequest still gives "s:", the empty string.
	Fields expected;
};

// Holds the fakes that events refer to. They are members, not locals of a lambda, because the
// event is pushed only after its factory has returned.
class EventFieldsTest : public EventsFixture
{
	protected:
		// FakeDevice pushes a string in place of a device object: "device:" plus this descriptor.
		// Describe() adds its own prefix, so the field is expected as "s:device:Gamepad 1". The
		// key row also expects the descriptor inside a longer text, "Gamepad 1: buttonA".
		FakeDevice fDevice{ "Gamepad 1" };
		FakeAxis fAxis;
		// Lua reads this text back as `kind`. The field table sees both objects only as "table",
		// so the names matter in the collision test, where they tell which object is `other`.
		TestObject fObject1{ "ball" };
		TestObject fObject2{ "wall" };
};

// The three arrays hold nine different values, so swapped axes or swapped arrays change the
// result. They are doubles: 0.1 prints as "n:0.1", whereas a float 0.1 widened to double would
// print as "n:0.10000000149012".
const double kGravity[3] = { 0.1, 0.2, 0.3 };
const double kInstant[3] = { 1.5, 2.5, 3.5 };
const double kRaw[3] = { -1, -2, -3 };
// The null sits between two real arguments, so dropping it would move "file" to index 2 and
// shorten the list. Both users pass an explicit count of 3, because the null is an element here
// and not an end marker.
const char* const kArgs[] = { "-x", nullptr, "file" };

// Builds, pushes and compares one event per row in the fixture's single Lua state. No frame is run
// before the pushes, in line with the frame 0 expected by the enterFrame and lateUpdate rows.
TEST_F( EventFieldsTest, EachEventPushesItsDocumentedFields )
{
	// The clock reads 1000 ms at construction and 1250 ms now: events that carry a time
	// read the engine clock (250 ms) when they are pushed.
	fPlatform->GetClock().SetTicks( HostClock::MillisecondsToTicks( 1250.0 ) );

	// Some expected values are derived. Deltas of touch and drag lose their fraction toward zero:
	// 30.5 - 10 = 20.5 gives 20, and 4.5 - 10 = -5.5 gives -5, where rounding down would give -6.
	// The audio channel is counted from one, so 2 becomes 3, but the default -1 stays -1.
	// Orientation turns are signed: upright to sideways-right is -90, to sideways-left 90, and to
	// face up 0. A status of 0 in networkRequest drops the status key and sets isError; a negative
	// accuracy leaves location with its name alone.
	const FieldCase kCases[] =
	{
		{ "enterFrame", [] { return new FrameEvent; },
			{ { "name", "s:enterFrame" }, { "frame", "n:0" }, { "time", "n:250" } } },
		{ "lateUpdate", [] { return new LateUpdateEvent; },
			{ { "name", "s:lateUpdate" }, { "frame", "n:0" }, { "time", "n:250" } } },
		{ "system", [] { return new SystemEvent( SystemEvent::kOnAppSuspend ); },
			{ { "name", "s:system" }, { "type", "s:applicationSuspend" } } },
		{ "system with an unknown type", [] { return new SystemEvent( 17 ); },
			{ { "name", "s:system" } } },
		{ "_internalSystem", [] { return new InternalSystemEvent( SystemEvent::kOnAppResume ); },
			{ { "name", "s:_internalSystem" }, { "type", "s:applicationResume" } } },
		{ "applicationOpen", [] { return new SystemOpenEvent( "app://x", kArgs, 3, "/home" ); },
			{ { "name", "s:system" }, { "type", "s:applicationOpen" }, { "url", "s:app://x" },
			  { "commandLineArgs", "table" }, { "commandLineDir", "s:/home" } } },
		{ "applicationOpen without arguments", [] { return new SystemOpenEvent( nullptr ); },
			{ { "name", "s:system" }, { "type", "s:applicationOpen" }, { "commandLineArgs", "table" } } },
		{ "orientation portrait to landscapeRight",
			[] { return new OrientationEvent( DeviceOrientation::kSidewaysRight, DeviceOrientation::kUpright ); },
			{ { "name", "s:orientation" }, { "type", "s:landscapeRight" }, { "delta", "n:-90" } } },
		{ "orientation portrait to landscapeLeft",
			[] { return new OrientationEvent( DeviceOrientation::kSidewaysLeft, DeviceOrientation::kUpright ); },
			{ { "name", "s:orientation" }, { "type", "s:landscapeLeft" }, { "delta", "n:90" } } },
		{ "orientation landscapeLeft to portrait",
			[] { return new OrientationEvent( DeviceOrientation::kUpright, DeviceOrientation::kSidewaysLeft ); },
			{ { "name", "s:orientation" }, { "type", "s:portrait" }, { "delta", "n:-90" } } },
		{ "orientation to faceUp",
			[] { return new OrientationEvent( DeviceOrientation::kFaceUp, DeviceOrientation::kUpright ); },
			{ { "name", "s:orientation" }, { "type", "s:faceUp" }, { "delta", "n:0" } } },
		{ "orientation from faceUp",
			[] { return new OrientationEvent( DeviceOrientation::kSidewaysRight, DeviceOrientation::kFaceUp ); },
			{ { "name", "s:orientation" }, { "type", "s:landscapeRight" }, { "delta", "n:0" } } },
		{ "resize", [] { return new ResizeEvent; }, { { "name", "s:resize" } } },
		{ "windowState", [] { return new WindowStateEvent( false ); },
			{ { "name", "s:windowState" }, { "phase", "s:background" } } },
		{ "accelerometer", [this] { return new AccelerometerEvent( kGravity, kInstant, kRaw, true, &fDevice, 0.02 ); },
			{ { "name", "s:accelerometer" }, { "xGravity", "n:0.1" }, { "yGravity", "n:0.2" }, { "zGravity", "n:0.3" },
			  { "xInstant", "n:1.5" }, { "yInstant", "n:2.5" }, { "zInstant", "n:3.5" },
			  { "xRaw", "n:-1" }, { "yRaw", "n:-2" }, { "zRaw", "n:-3" }, { "isShake", "b:true" },
			  { "deltaTime", "n:0.02" }, { "device", "s:device:Gamepad 1" } } },
		{ "gyroscope", [] { return new GyroscopeEvent( 1, 2, 3, 0.5 ); },
			{ { "name", "s:gyroscope" }, { "xRotation", "n:1" }, { "yRotation", "n:2" }, { "zRotation", "n:3" },
			  { "deltaTime", "n:0.5" } } },
		{ "location", [] { return new LocationEvent( 48.5, 2.25, 35, 5, 1.5, 90, 1234 ); },
			{ { "name", "s:location" }, { "latitude", "n:48.5" }, { "longitude", "n:2.25" }, { "altitude", "n:35" },
			  { "accuracy", "n:5" }, { "speed", "n:1.5" }, { "direction", "n:90" }, { "time", "n:1234" } } },
		{ "location failure", [] { return new LocationEvent( "denied", 2 ); },
			{ { "name", "s:location" }, { "errorMessage", "s:denied" }, { "errorCode", "n:2" } } },
		{ "location with a negative accuracy", [] { return new LocationEvent( 1, 2, 3, -1, 4, 5, 6 ); },
			{ { "name", "s:location" } } },
		{ "heading", [] { return new HeadingEvent( 10, 12 ); },
			{ { "name", "s:heading" }, { "geographic", "n:10" }, { "magnetic", "n:12" } } },
		{ "memoryWarning", [] { return new MemoryWarningEvent; }, { { "name", "s:memoryWarning" } } },
		{ "notification", [] { return new NotificationEvent( NotificationEvent::kRemote, NotificationEvent::kInactive ); },
			{ { "name", "s:notification" }, { "type", "s:remote" }, { "applicationState", "s:inactive" } } },
		{ "notification with unknown values", [] { return new NotificationEvent( 9, 9 ); },
			{ { "name", "s:notification" }, { "type", "s:local" }, { "applicationState", "s:background" } } },
		{ "mapAddress", [] { return new MapAddressEvent( "1 Main St", "Apt 2", "Town", nullptr, "Region", nullptr, "12345", "Land", "LD" ); },
			{ { "name", "s:mapAddress" }, { "street", "s:1 Main St" }, { "streetDetail", "s:Apt 2" }, { "city", "s:Town" },
			  { "region", "s:Region" }, { "postalCode", "s:12345" }, { "country", "s:Land" }, { "countryCode", "s:LD" },
			  { "isError", "b:false" } } },
		{ "mapAddress failure", [] { return new MapAddressEvent( "no address", 8 ); },
			{ { "name", "s:mapAddress" }, { "errorMessage", "s:no address" }, { "errorCode", "n:8" }, { "isError", "b:true" } } },
		{ "mapLocation request", [] { return new MapLocationEvent( 1.5, 2.5, MapLocationEvent::kRequest, "home" ); },
			{ { "name", "s:mapLocation" }, { "latitude", "n:1.5" }, { "longitude", "n:2.5" }, { "type", "s:request" },
			  { "request", "s:home" }, { "isError", "b:false" } } },
		{ "mapLocation tap", [] { return new MapLocationEvent( 1.5, 2.5, MapLocationEvent::kUI, "ignored" ); },
			{ { "name", "s:mapLocation" }, { "latitude", "n:1.5" }, { "longitude", "n:2.5" }, { "type", "s:ui" },
			  { "isError", "b:false" } } },
		{ "mapLocation failure", [] { return new MapLocationEvent( "not found", 3, "home" ); },
			{ { "name", "s:mapLocation" }, { "errorMessage", "s:not found" }, { "errorCode", "n:3" }, { "type", "s:request" },
			  { "request", "s:home" }, { "isError", "b:true" } } },
		{ "mapMarker", [] { return new MapMarkerEvent( 7, 3.5, 4.5 ); },
			{ { "name", "s:mapMarker" }, { "type", "s:mapMarker" }, { "markerId", "n:7" }, { "latitude", "n:3.5" },
			  { "longitude", "n:4.5" } } },
		{ "collision for the Runtime", [this] { return new CollisionEvent( fObject1, fObject2, 5, 6, 1, 2, "began" ); },
			{ { "name", "s:collision" }, { "x", "n:5" }, { "y", "n:6" }, { "object1", "table" }, { "object2", "table" },
			  { "element1", "n:1" }, { "element2", "n:2" }, { "phase", "s:began" } } },
		{ "preCollision", [this] { return new PreCollisionEvent( fObject1, fObject2, 5, 6, 1, 2 ); },
			{ { "name", "s:preCollision" }, { "x", "n:5" }, { "y", "n:6" }, { "object1", "table" }, { "object2", "table" },
			  { "element1", "n:1" }, { "element2", "n:2" } } },
		{ "postCollision", [this] { return new PostCollisionEvent( fObject1, fObject2, 5, 6, 1, 2, 0.75f, 0.5f ); },
			{ { "name", "s:postCollision" }, { "x", "n:5" }, { "y", "n:6" }, { "object1", "table" }, { "object2", "table" },
			  { "element1", "n:1" }, { "element2", "n:2" }, { "force", "n:0.75" }, { "friction", "n:0.5" } } },
		{ "particleCollision began", [this] {
				// The position is multiplied by the scale of 30: 1 becomes x 30 and 2 becomes y
				// 60. Colour bytes are divided by 255, so 51 gives 0.2 and 102 gives 0.4. The
				// division has to be done in double precision to match: a float 0.2 would print as
				// 0.20000000298023 with the 14 digits of Describe().
				return new ParticleCollisionBeganEvent( &fObject1, 3, &fObject2, { 1.0f, 2.0f, 255, 0, 51, 102 }, 30.0f, 0.5f, -1.0f ); },
			{ { "name", "s:particleCollision" }, { "phase", "s:began" }, { "object", "table" }, { "element", "n:3" },
			  { "particleSystem", "table" }, { "x", "n:30" }, { "y", "n:60" }, { "normalX", "n:0.5" }, { "normalY", "n:-1" },
			  { "r", "n:1" }, { "g", "n:0" }, { "b", "n:0.2" }, { "a", "n:0.4" } } },
		{ "particleCollision ended without objects", [] {
				// With null objects the `object` and `particleSystem` keys are absent, while
				// element 0 is still sent. The ended form takes no normal, so it has no normalX or
				// normalY. The scale is 2 here: 0.5 becomes 1 and 0.25 becomes 0.5.
				return new ParticleCollisionEndedEvent( nullptr, 0, nullptr, { 0.5f, 0.25f, 0, 255, 0, 255 }, 2.0f ); },
			{ { "name", "s:particleCollision" }, { "phase", "s:ended" }, { "element", "n:0" }, { "x", "n:1" },
			  { "y", "n:0.5" }, { "r", "n:0" }, { "g", "n:1" }, { "b", "n:0" }, { "a", "n:1" } } },
		{ "inputDeviceStatus", [this] { return new InputDeviceStatusEvent( &fDevice, true, false ); },
			{ { "name", "s:inputDeviceStatus" }, { "device", "s:device:Gamepad 1" }, { "connectionStateChanged", "b:true" },
			  { "reconfigured", "b:false" } } },
		{ "key with a device", [this] { return new KeyEvent( &fDevice, KeyEvent::kDown, "buttonA", 96, true, false, true, false ); },
			{ { "name", "s:key" }, { "device", "s:device:Gamepad 1" }, { "descriptor", "s:Gamepad 1: buttonA" },
			  { "phase", "s:down" }, { "keyName", "s:buttonA" }, { "nativeKeyCode", "n:96" }, { "isShiftDown", "b:true" },
			  { "isAltDown", "b:false" }, { "isCtrlDown", "b:true" }, { "isCommandDown", "b:false" } } },
		{ "key without a device", [] { return new KeyEvent( nullptr, KeyEvent::kUp, "a", 65, false, true, false, true ); },
			{ { "name", "s:key" }, { "descriptor", "s:a" }, { "phase", "s:up" }, { "keyName", "s:a" },
			  { "nativeKeyCode", "n:65" }, { "isShiftDown", "b:false" }, { "isAltDown", "b:true" },
			  { "isCtrlDown", "b:false" }, { "isCommandDown", "b:true" } } },
		{ "key with an unknown phase", [] { return new KeyEvent( nullptr, 5, "a", 65, false, false, false, false ); },
			{ { "name", "s:key" }, { "descriptor", "s:a" }, { "phase", "s:unknown" }, { "keyName", "s:a" },
			  { "nativeKeyCode", "n:65" }, { "isShiftDown", "b:false" }, { "isAltDown", "b:false" },
			  { "isCtrlDown", "b:false" }, { "isCommandDown", "b:false" } } },
		{ "character", [] { return new CharacterEvent( nullptr, "\xC3\xA9" ); },
			{ { "name", "s:character" }, { "character", "s:\xC3\xA9" } } },
		{ "axis", [this] { return new AxisEvent( &fDevice, &fAxis, 0.5f ); },
			{ { "name", "s:axis" }, { "device", "s:device:Gamepad 1" }, { "axis", "s:axis" }, { "rawValue", "n:0.5" },
			  { "normalizedValue", "n:0.25" } } },
		{ "axis without an axis", [] { return new AxisEvent( nullptr, nullptr, 0.5f ); },
			{ { "name", "s:axis" }, { "rawValue", "n:0.5" } } },
		{ "colorSample", [] { return new ColorSampleEvent( 3, 4, 255, 51, 0, 102 ); },
			{ { "name", "s:colorSample" }, { "x", "n:3" }, { "y", "n:4" }, { "r", "n:1" }, { "g", "n:0.2" }, { "b", "n:0" },
			  { "a", "n:0.4" } } },
		{ "touch", [] { auto* e = new TouchEvent( TouchEvent::kMoved, 30.5f, 40, 10, 15, 0.5f ); e->SetId( (void*)0x10 ); return e; },
			{ { "name", "s:touch" }, { "x", "n:30.5" }, { "y", "n:40" }, { "time", "n:250" }, { "phase", "s:moved" },
			  { "xStart", "n:10" }, { "yStart", "n:15" }, { "xDelta", "n:20" }, { "yDelta", "n:25" }, { "pressure", "n:0.5" },
			  { "id", "light" } } },
		{ "touch without pressure or id", [] { return new TouchEvent( TouchEvent::kBegan, 1, 2, 1, 2 ); },
			{ { "name", "s:touch" }, { "x", "n:1" }, { "y", "n:2" }, { "time", "n:250" }, { "phase", "s:began" },
			  { "xStart", "n:1" }, { "yStart", "n:2" }, { "xDelta", "n:0" }, { "yDelta", "n:0" } } },
		{ "relativeTouch ended", [] { return new RelativeTouchEvent( TouchEvent::kEnded, 5, 5, 1, 1, 2 ); },
			{ { "name", "s:relativeTouch" }, { "x", "n:5" }, { "y", "n:5" }, { "time", "n:250" }, { "phase", "s:ended" },
			  { "xStart", "n:1" }, { "yStart", "n:1" }, { "xDelta", "n:4" }, { "yDelta", "n:4" }, { "tapCount", "n:2" } } },
		{ "relativeTouch moved", [] { return new RelativeTouchEvent( TouchEvent::kMoved, 5, 5, 1, 1, 2 ); },
			{ { "name", "s:relativeTouch" }, { "x", "n:5" }, { "y", "n:5" }, { "time", "n:250" }, { "phase", "s:moved" },
			  { "xStart", "n:1" }, { "yStart", "n:1" }, { "xDelta", "n:4" }, { "yDelta", "n:4" } } },
		{ "multitouch", [] { return new MultitouchEvent( nullptr, 0 ); }, { { "name", "s:touch" } } },
		{ "tap", [] { return new TapEvent( 7, 8, 2 ); },
			{ { "name", "s:tap" }, { "x", "n:7" }, { "y", "n:8" }, { "time", "n:250" }, { "numTaps", "n:2" } } },
		{ "drag", [] { return new DragEvent( 10, 10, 4.5f, 22.75f ); },
			{ { "name", "s:drag" }, { "x", "n:4.5" }, { "y", "n:22.75" }, { "time", "n:250" }, { "xDelta", "n:-5" },
			  { "yDelta", "n:12" } } },
		{ "mouse", [] { return new MouseEvent( MouseEvent::kScroll, 1, 2, 0.5f, -3, 1, { true, false, true }, { false, true, false, true } ); },
			{ { "name", "s:mouse" }, { "x", "n:1" }, { "y", "n:2" }, { "time", "n:250" }, { "scrollX", "n:0.5" },
			  { "scrollY", "n:-3" }, { "clickCount", "n:1" }, { "isPrimaryButtonDown", "b:true" },
			  { "isSecondaryButtonDown", "b:false" }, { "isMiddleButtonDown", "b:true" }, { "isShiftDown", "b:false" },
			  { "isAltDown", "b:true" }, { "isCtrlDown", "b:false" }, { "isCommandDown", "b:true" }, { "type", "s:scroll" } } },
		{ "fbconnect", [] { return new SocialConnectEvent( SocialConnectEvent::kRequest, nullptr, true ); },
			{ { "name", "s:fbconnect" }, { "type", "s:request" }, { "isError", "b:true" }, { "response", "s:" } } },
		{ "fbconnect session with a token", [] { return new SocialConnectSessionEvent( SocialConnectSessionEvent::kLogin, "tok", 99 ); },
			{ { "name", "s:fbconnect" }, { "type", "s:session" }, { "isError", "b:false" }, { "response", "s:" },
			  { "phase", "s:login" }, { "token", "s:tok" }, { "expiration", "n:99" } } },
		{ "fbconnect dialog", [] { return new SocialConnectDialogEvent( "ok", false, true ); },
			{ { "name", "s:fbconnect" }, { "type", "s:dialog" }, { "isError", "b:false" }, { "response", "s:ok" },
			  { "didComplete", "b:true" } } },
		{ "urlRequest", [] { return new UrlRequestEvent( "https://a.b/", UrlRequestEvent::kLink ); },
			{ { "name", "s:urlRequest" }, { "url", "s:https://a.b/" }, { "type", "s:link" } } },
		{ "urlRequest failure", [] { return new UrlRequestEvent( "https://a.b/", "offline", -1009 ); },
			{ { "name", "s:urlRequest" }, { "url", "s:https://a.b/" }, { "errorMessage", "s:offline" },
			  { "errorCode", "n:-1009" } } },
		{ "userInput began", [] { return new UserInputEvent( UserInputEvent::kBegan ); },
			{ { "name", "s:userInput" }, { "phase", "s:began" } } },
		{ "userInput editing", [] { return new UserInputEvent( 3, 1, "x", "abc", "abx" ); },
			{ { "name", "s:userInput" }, { "phase", "s:editing" }, { "startPosition", "n:3" }, { "numDeleted", "n:1" },
			  { "newCharacters", "s:x" }, { "oldText", "s:abc" }, { "text", "s:abx" } } },
		{ "sprite", [this] { return new SpriteEvent( fObject1, SpriteEvent::kLoop ); },
			{ { "name", "s:sprite" }, { "phase", "s:loop" }, { "target", "table" } } },
		{ "networkRequest", [] { return new NetworkRequestEvent( "http://127.0.0.1/", "body", 200, "h: v" ); },
			{ { "name", "s:networkRequest" }, { "url", "s:http://127.0.0.1/" }, { "response", "s:body" },
			  { "status", "n:200" }, { "header", "s:h: v" }, { "isError", "b:false" } } },
		{ "networkRequest with status 0", [] { return new NetworkRequestEvent( "http://127.0.0.1/", nullptr, 0 ); },
			{ { "name", "s:networkRequest" }, { "url", "s:http://127.0.0.1/" }, { "response", "s:" },
			  { "isError", "b:true" } } },
		{ "networkRequest failure form", [] { return new NetworkRequestEvent( "http://127.0.0.1/", "refused" ); },
			{ { "name", "s:networkRequest" }, { "url", "s:http://127.0.0.1/" }, { "response", "s:refused" },
			  { "isError", "b:true" } } },
		{ "adsRequest", [] { return new AdsRequestEvent( "house", false ); },
			{ { "name", "s:adsRequest" }, { "provider", "s:house" }, { "isError", "b:false" } } },
		{ "popupClosed", [] { return new PopupClosedEvent( "mail", true ); },
			{ { "name", "s:popupClosed" }, { "type", "s:mail" }, { "cancelled", "b:true" } } },
		{ "video", [] { return new VideoEvent( VideoEvent::kFailed ); }, { { "name", "s:video" }, { "phase", "s:failed" } } },
		{ "video with an unknown phase", [] { return new VideoEvent( 3 ); }, { { "name", "s:video" } } },
		{ "finalize", [] { return new FinalizeEvent; }, { { "name", "s:finalize" } } },
		{ "completion", [] { return new CompletionEvent; }, { { "name", "s:completion" } } },
		{ "gameNetwork", [] { return new GameNetworkEvent; }, { { "name", "s:gameNetwork" } } },
		{ "audio", [] { return new AudioEvent( 2, 17, (void*)0x20, true ); },
			{ { "name", "s:audio" }, { "channel", "n:3" }, { "source", "n:17" }, { "handle", "light" },
			  { "completed", "b:true" }, { "phase", "s:stopped" } } },
		{ "audio default-built", [] { return new AudioEvent; },
			{ { "name", "s:audio" }, { "channel", "n:-1" }, { "source", "n:0" }, { "handle", "light" },
			  { "completed", "b:false" }, { "phase", "s:stopped" } } },
	};

	// The rows share the Lua state and the clock, and neither is reset in between. PushedFields()
	// restores the stack height, and each row builds its own event, so a time kept from an earlier
	// push can't reach the next row.
	for ( const FieldCase& c : kCases )
	{
		std::unique_ptr< MEvent > event( c.make() );
		// EXPECT and not ASSERT, so a wrong row is reported by its label and the rest still run.
		EXPECT_EQ( c.expected, PushedFields( L(), *event ) ) << c.label;
	}
}

// The gameNetwork row covers an event with no error set. Here the error is added after
// construction and before the push. The whole table is compared again, so no isError key may
// appear.
TEST_F( EventFieldsTest, GameNetworkFailureCarriesTheErrorFields )
{
	GameNetworkEvent event;
	event.SetError( "not signed in", 4 );
	EXPECT_EQ( ( Fields{ { "name", "s:gameNetwork" }, { "errorMessage", "s:not signed in" }, { "errorCode", "n:4" } } ),
		PushedFields( L(), event ) );
}

// The field table can only say that commandLineArgs is a table, as Describe() doesn't look into
// nested tables. This test reads the contents from Lua instead.
TEST_F( EventFieldsTest, CommandLineArgumentsKeepTheirOrderAndNullBecomesEmpty )
{
	SystemOpenEvent event( nullptr, kArgs, 3, nullptr );
	event.Push( L() );
	// Takes the event table that Push() left on the stack and gives it a global name, since Eval()
	// runs its text as a separate chunk that can't see stack values.
	lua_setglobal( L(), "openEvent" );
	// The 3 is the list length, and the rest is the list joined with bars: -x, an empty string,
	// file. The two adjacent bars come from the null argument. Had it been stored as nil,
	// table.concat would raise an error on reaching it and Eval() would return text starting with
	// "error: ".
	EXPECT_EQ( "3|-x||file", Eval( "#openEvent.commandLineArgs .. '|' .. table.concat( openEvent.commandLineArgs, '|' )" ) );
}

// Runs a real dispatch through listeners, because these fields depend on which object is being
// offered the event. The field table covers the Runtime form, which has object1 and object2
// instead.
TEST_F( EventFieldsTest, CollisionOfferedToAnObjectNamesTheOtherAndSwapsTheElements )
{
	// While the event is offered to object2, "other" is object1 and the elements swap.
	Run( "offered = {}" );
	fObject1.Push( L() );
	lua_setglobal( L(), "ball" );
	fObject2.Push( L() );
	lua_setglobal( L(), "wall" );
	// recorder() closes over the name, so one function body serves both objects. It copies the
	// fields into a fresh row during the call, since the same event is offered twice with
	// different values. It returns false, and the checks below expect the second object to be
	// offered the event as well.
	Run( R"(
		local function recorder( name )
			return function( event )
				offered[#offered + 1] = { self = name, other = event.other.kind,
					selfElement = event.selfElement, otherElement = event.otherElement,
					object1 = event.object1 }
				return false
			end
		end
		ball:addEventListener( "collision", recorder( "ball" ) )
		wall:addEventListener( "collision", recorder( "wall" ) )
	)" );
	CollisionEvent event( fObject1, fObject2, 1, 2, 10, 20, "ended" );
	fRuntime->DispatchEvent( event );

	// Checked first, because a missing row makes the lookups below end in a Lua error instead of a
	// plain difference. Eval() returns text, hence "2".
	EXPECT_EQ( "2", Eval( "#offered" ) );
	// A Lua expression used as a printf format. It has five %d, one for each lookup, and all take
	// the same row number, so both calls must pass the index five times.
	const char* kRow = "offered[%d].self .. '|' .. offered[%d].other .. '|' .. offered[%d].selfElement .. '|' .. "
		"offered[%d].otherElement .. '|' .. tostring( offered[%d].object1 )";
	char row[256];
	snprintf( row, sizeof( row ), kRow, 1, 1, 1, 1, 1 );
	// object1 is offered the event first and keeps the order of construction: its own element 10,
	// then 20 for the wall. The final nil shows that the object1 key is missing in this form,
	// where `other` is used.
	EXPECT_EQ( "ball|wall|10|20|nil", Eval( row ) );
	snprintf( row, sizeof( row ), kRow, 2, 2, 2, 2, 2 );
	EXPECT_EQ( "wall|ball|20|10|nil", Eval( row ) );
}

TEST_F( EventFieldsTest, EventTimeIsFixedAtTheFirstPush )
{
	// Built while the clock is still at 1000 ms, where the engine clock reads 0. A time taken in
	// the constructor would therefore give n:0 below.
	TapEvent event( 1, 1, 1 );
	fPlatform->GetClock().SetTicks( HostClock::MillisecondsToTicks( 1100.0 ) );
	// 1100 - 1000 = 100 ms. If the key were missing, indexing the returned fields would yield an
	// empty string and the comparison would still fail.
	EXPECT_EQ( "n:100", PushedFields( L(), event )["time"] );
	// A fresh reading would now be 1900 - 1000 = 900, so n:100 can only be the value kept from the
	// first push.
	fPlatform->GetClock().SetTicks( HostClock::MillisecondsToTicks( 1900.0 ) );
	EXPECT_EQ( "n:100", PushedFields( L(), event )["time"] ) << "every listener of a dispatch sees one time";
}

} // namespace
