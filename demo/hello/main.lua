-- The bundled demo game.
local function fib(n)
	if n < 2 then return n end
	return fib(n - 1) + fib(n - 2)
end

local squares = {}
for i = 1, 5 do squares[#squares + 1] = i * i end

print("Lumora demo")
print("fib(20) = " .. fib(20))
print("squares: " .. table.concat(squares, " "))
