# The area-spawning particle systems: records, emission, spawning and flights, drawn through the
# real layer.
vx_test(particles_controls_systems_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/splash_test.cpp
  MODULES vx_particles_controls vx_player_layer)
vx_use_common_res(particles_controls_systems_tests)
