# Writes dkjson's source with the engine's changes to its encoder: numbers that read back
# exactly, strings that must be valid UTF-8, and object keys that must be strings or numbers
# written differently from each other (a failure goes through the encoder's exception
# handler like any value it cannot encode). Each edit must find its place exactly once, so a
# different dkjson stops the build instead of building something else.
# Usage: cmake -DINPUT=dkjson.lua -DADDITIONS=dkjson-encode.lua -DOUTPUT=out.lua -P PatchDkjson.cmake

file(READ "${INPUT}" text)
file(READ "${ADDITIONS}" additions)

function(edit old new)
  string(FIND "${text}" "${old}" first)
  string(FIND "${text}" "${old}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${INPUT}: the text to change was not found exactly once:\n${old}")
  endif()
  string(REPLACE "${old}" "${new}" result "${text}")
  set(text "${result}" PARENT_SCOPE)
endfunction()

# The additions go before the encoder, after the module's number conversions.
set(encoder "local function addnewline2 (level, buffer, buflen)")
edit("${encoder}" "${additions}${encoder}")

# Number keys are written as numbers are.
edit([=[
  buffer[buflen+1] = quotestring (key)]=] [=[
  buffer[buflen+1] = quotestring (keytext (key))]=])

# Strings must be valid UTF-8.
edit([=[
  elseif valtype == 'string' then
    buflen = buflen + 1]=] [=[
  elseif valtype == 'string' then
    if not isutf8 (value) then
      return exception ('invalid UTF-8', value, state, buffer, buflen, "string is not valid UTF-8")
    end
    buflen = buflen + 1]=])

# An object's keys are checked before anything of it is written.
edit([=[
    else -- JSON object
]=] [=[
    else -- JSON object
      local reason, keymessage = checkkeys (value)
      if reason then
        tables[value] = nil
        return exception (reason, value, state, buffer, buflen, keymessage)
      end
]=])

file(WRITE "${OUTPUT}" "${text}")
