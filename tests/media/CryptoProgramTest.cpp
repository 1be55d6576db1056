// The crypto module run by the lumora program: digests and HMACs against the published
// vectors (RFC 1320, RFC 1321, FIPS 180-4, RFC 2202, RFC 4231) in hex and raw form, the
// unknown-algorithm messages and the argument errors, compared with the expected log.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

namespace
{

class CryptoProgram : public ProgramRunner::LumoraProgram {};

TEST_F( CryptoProgram, DigestsAndHmacsMatchPublishedVectors )
{
	ProgramRunner::Result result = Lumora( { "--headless", "--frames", "2", ProgramRunner::kGames + "crypto" } );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( ProgramRunner::ReadText( ProgramRunner::kExpected + "crypto.log" ), result.out );
}

} // namespace
