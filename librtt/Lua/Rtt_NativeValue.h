// The values that the engine exchanges with its host and with plug-ins outside Lua: null,
// booleans, numbers, strings, data (bytes), arrays and dictionaries. Dictionaries keep
// their entries in insertion order; keys are values too (strings, or numbers for keys
// that came from a Lua array). A NativeValue owns what it holds.
#ifndef _Rtt_NativeValue_H__
#define _Rtt_NativeValue_H__

#include <string>
#include <utility>
#include <vector>

namespace Rtt
{

class NativeValue
{
	public:
		enum Type
		{
			kNull = 0,
			kBoolean,
			kNumber,
			kString,
			kData,
			kArray,
			kDictionary
		};

		typedef std::vector< NativeValue > Array;
		typedef std::vector< std::pair< NativeValue, NativeValue > > Dictionary;

	public:
		NativeValue() : fType( kNull ), fBoolean( false ), fNumber( 0.0 ) {}

		static NativeValue Boolean( bool value );
		static NativeValue Number( double value );
		static NativeValue String( const std::string& value );
		static NativeValue Data( const std::string& bytes, bool isImage = false );
		static NativeValue NewArray();
		static NativeValue NewDictionary();

	public:
		Type GetType() const { return fType; }
		bool IsNull() const { return kNull == fType; }

		bool GetBoolean() const { return fBoolean; }
		double GetNumber() const { return fNumber; }
		// The text of a string, the bytes of data; empty for the other types.
		const std::string& GetString() const { return fText; }
		// Data read from a file reference whose type was "image".
		bool IsImage() const { return kData == fType && fBoolean; }

		// Arrays: the elements; dictionaries: the entries. Empty for other types.
		const Array& GetArray() const { return fArray; }
		const Dictionary& GetDictionary() const { return fDictionary; }

		size_t Count() const;

		// Arrays: appends. Does nothing for other types.
		void Append( const NativeValue& value );
		// Dictionaries: replaces the value under an equal key, or adds the entry.
		void Set( const NativeValue& key, const NativeValue& value );
		void Set( const std::string& key, const NativeValue& value ) { Set( String( key ), value ); }
		// Dictionaries: adds the entry without looking for an equal key (for keys known to
		// be distinct, such as those of one Lua table).
		void Add( const NativeValue& key, const NativeValue& value );
		// Dictionaries: the value under key, or null when there is none.
		const NativeValue* Find( const NativeValue& key ) const;
		const NativeValue* Find( const std::string& key ) const { return Find( String( key ) ); }

		bool operator==( const NativeValue& other ) const;
		bool operator!=( const NativeValue& other ) const { return ! ( *this == other ); }

	private:
		Type fType;
		bool fBoolean; // data: an image
		double fNumber;
		std::string fText;
		Array fArray;
		Dictionary fDictionary;
};

} // namespace Rtt

#endif // _Rtt_NativeValue_H__
