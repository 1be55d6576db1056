// Joins a shell and a kernel into a program's sources.
#ifndef _Rtt_ProgramFactory_H__
#define _Rtt_ProgramFactory_H__

#include <string>

namespace Rtt
{

class Program;

class ProgramFactory
{
	public:
		ProgramFactory();

		// False when both shells are already set; otherwise keeps copies of both.
		bool Initialize( const char* vertexShell, const char* fragmentShell );

		// A new program (no allocator) of shell + kernel for each stage; null kernels count as "".
		Program* Create( const char* vertexKernel, const char* fragmentKernel ) const;
		// Reads the shells from the two files first when they are not set yet; null (with a
		// logged message) when a file cannot be read.
		Program* Create( const char* vertexKernel, const char* vertexShellPath,
			const char* fragmentKernel, const char* fragmentShellPath );

		bool IsInitialized() const { return fHasShells; }

	private:
		std::string fVertexShell;
		std::string fFragmentShell;
		bool fHasShells;
};

} // namespace Rtt

#endif // _Rtt_ProgramFactory_H__
