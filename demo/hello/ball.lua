-- A ball under gravity above a floor; step answers true when it bounced.
local Ball = {}
Ball.__index = Ball

function Ball.new( params )
	return setmetatable( { y = params.y, vy = 0, floor = params.floor, gravity = params.gravity,
		restitution = params.restitution }, Ball )
end

function Ball:step( dt )
	self.vy = self.vy + self.gravity * dt
	self.y = self.y + self.vy * dt
	if self.y >= self.floor and self.vy > 0 then
		self.y = self.floor
		self.vy = -self.vy * self.restitution
		return true
	end
	return false
end

return Ball
