-- Added to dkjson's source at build time, before its encoder (the functions below take the
-- place of the module's own num2str for everything defined after them).

-- Numbers are written so that reading them back gives the same double: whole numbers up to
-- 2^53 in full, without an exponent; others with the fewest significant digits (15 to 17)
-- that read back exactly.
local function num2str (num)
  local s
  if num == floor (num) and num <= 9007199254740992 and num >= -9007199254740992 then
    s = strformat ("%.0f", num)
  else
    s = strformat ("%.15g", num)
    if tonumber (s) ~= num then
      s = strformat ("%.16g", num)
      if tonumber (s) ~= num then
        s = strformat ("%.17g", num)
      end
    end
  end
  return replace (s, decpoint, ".")
end

-- Whether the string is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
-- surrogates, nothing above U+10FFFF, no sequence cut short.
local function isutf8 (s)
  local i = strfind (s, "[\128-\255]")
  local n = strlen (s)
  while i do
    local c = strbyte (s, i)
    local len, lo, hi = 2, 0x80, 0xBF
    if c >= 0xC2 and c <= 0xDF then
      len = 2
    elseif c >= 0xE0 and c <= 0xEF then
      len = 3
      if c == 0xE0 then lo = 0xA0 elseif c == 0xED then hi = 0x9F end
    elseif c >= 0xF0 and c <= 0xF4 then
      len = 4
      if c == 0xF0 then lo = 0x90 elseif c == 0xF4 then hi = 0x8F end
    else
      return false
    end
    if i + len - 1 > n then
      return false
    end
    local c2 = strbyte (s, i + 1)
    if c2 < lo or c2 > hi then
      return false
    end
    for j = i + 2, i + len - 1 do
      local cj = strbyte (s, j)
      if cj < 0x80 or cj > 0xBF then
        return false
      end
    end
    i = strfind (s, "[\128-\255]", i + len)
  end
  return true
end

-- The text a key is written as: strings as they are, numbers as num2str writes them.
local function keytext (key)
  if type (key) == 'number' then
    return num2str (key)
  end
  return key
end

-- Checks the keys of a table about to be written as an object: answers nothing when every key
-- can be written and no two are written alike, else the reason and the message.
local function checkkeys (tbl)
  local written = {}
  for k in pairs (tbl) do
    local kt = type (k)
    if kt ~= 'string' and kt ~= 'number' then
      return 'unsupported key', "type '" .. kt .. "' is not supported as a key by JSON."
    end
    local text = keytext (k)
    if kt == 'string' and not isutf8 (text) then
      return 'invalid UTF-8', "key is not valid UTF-8"
    end
    if written[text] then
      return 'duplicate key', "two keys of a table are both written as '" .. text .. "'"
    end
    written[text] = true
  end
end

