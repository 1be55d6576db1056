// The end of a window test's driver script (sh): gives the run started as $pid 30 s to end,
// kills it after that (saying so on standard error), and writes its exit status to
// "$dir/status".
#ifndef _EndingDriver_H__
#define _EndingDriver_H__

namespace ProgramRunner
{

inline const char kAwaitTheRunsEnd[] = R"(
i=0
while kill -0 $pid 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$(( i + 1 )); done
kill -KILL $pid 2>/dev/null && echo "killed: the run did not end" >&2
wait $pid
echo $? >"$dir/status"
)";

} // namespace ProgramRunner

#endif // _EndingDriver_H__
