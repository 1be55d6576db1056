-- A ball under gravity above a floor; step answers true when the ball hit the floor. A hit
-- whose rebound would be too slow to see (under restSpeed, or under what gravity takes in
-- one step, which would bring the ball back at the next step) leaves the ball resting on
-- the floor, and later steps answer false.
local Ball = {}
Ball.__index = Ball

function Ball.new( params )
	return setmetatable( { y = params.y, vy = 0, floor = params.floor, gravity = params.gravity,
		restitution = params.restitution, restSpeed = params.restSpeed or 30, resting = false }, Ball )
end

function Ball:step( dt )
	if self.resting then return false end
	self.vy = self.vy + self.gravity * dt
	self.y = self.y + self.vy * dt
	if self.y >= self.floor and self.vy > 0 then
		self.y = self.floor
		local rebound = self.vy * self.restitution
		if rebound < self.restSpeed or rebound <= self.gravity * dt then
			self.vy = 0
			self.resting = true
		else
			self.vy = -rebound
		end
		return true
	end
	return false
end

return Ball
