-- The crypto module against published vectors: each line names the case and gives the
-- lower-case hex answer, then whether the raw answer has the table's length and the same
-- bytes. Unknown algorithms log and answer nothing; wrong data raises the argument error.
local crypto = require "crypto"

local lengths = { md4 = 16, md5 = 16, sha1 = 20, sha224 = 28, sha256 = 32, sha384 = 48, sha512 = 64 }

local function hex(s)
	return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end

local function check(label, name, text, raw)
	print(label, text, #raw == lengths[name] and hex(raw) == text)
end

local function digest(label, name, data)
	check(label, name, crypto.digest(crypto[name], data), crypto.digest(crypto[name], data, true))
end

local function hmac(label, name, data, key)
	check(label, name, crypto.hmac(crypto[name], data, key), crypto.hmac(crypto[name], data, key, true))
end

local suite = {
	"", "a", "abc", "message digest", "abcdefghijklmnopqrstuvwxyz",
	"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
	string.rep("1234567890", 8),
}
for i, s in ipairs(suite) do digest("md4-" .. i, "md4", s) end
for i, s in ipairs(suite) do digest("md5-" .. i, "md5", s) end

local twoBlock = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"
local twoBlock64 = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"
local million = string.rep("a", 1000000)
for _, name in ipairs({ "sha1", "sha224", "sha256" }) do
	digest(name .. "-abc", name, "abc")
	digest(name .. "-448", name, twoBlock)
	digest(name .. "-million", name, million)
end
for _, name in ipairs({ "sha384", "sha512" }) do
	digest(name .. "-abc", name, "abc")
	digest(name .. "-896", name, twoBlock64)
	digest(name .. "-million", name, million)
end

hmac("hmac-md5-1", "md5", "Hi There", string.rep("\11", 16))
hmac("hmac-md5-2", "md5", "what do ya want for nothing?", "Jefe")
hmac("hmac-md5-6", "md5", "Test Using Larger Than Block-Size Key - Hash Key First", string.rep("\170", 80))
hmac("hmac-sha1-1", "sha1", "Hi There", string.rep("\11", 20))
hmac("hmac-sha1-2", "sha1", "what do ya want for nothing?", "Jefe")
hmac("hmac-sha1-6", "sha1", "Test Using Larger Than Block-Size Key - Hash Key First", string.rep("\170", 80))
for _, name in ipairs({ "sha224", "sha256", "sha384", "sha512" }) do
	hmac("hmac-" .. name .. "-1", name, "Hi There", string.rep("\11", 20))
	hmac("hmac-" .. name .. "-2", name, "what do ya want for nothing?", "Jefe")
	hmac("hmac-" .. name .. "-6", name, "Test Using Larger Than Block-Size Key - Hash Key First", string.rep("\170", 131))
end

-- Embedded zero bytes count; a number is digested as its text.
print("zero", crypto.digest(crypto.md5, "a\0b") ~= crypto.digest(crypto.md5, "a"), crypto.digest(crypto.sha1, "\0"))
print("number", crypto.digest(crypto.md5, 123) == crypto.digest(crypto.md5, "123"))

-- Unknown algorithms answer nothing.
print("unknown digest", select("#", crypto.digest("md5", "x")))
print("unknown digest nil", select("#", crypto.digest(nil, "x")))
print("unknown digest other constant", select("#", crypto.digest(system.DocumentsDirectory, "x")))
print("unknown hmac md4", select("#", crypto.hmac(crypto.md4, "x", "k")))
print("unknown hmac", select("#", crypto.hmac(42, "x", "k")))

-- Data and key must be strings or numbers.
print("table data", pcall(crypto.digest, crypto.md5, {}))
print("missing data", pcall(crypto.digest, crypto.md5))
print("table key", pcall(crypto.hmac, crypto.sha1, "x", {}))
print("boolean data", pcall(crypto.hmac, crypto.sha1, true, "k"))
