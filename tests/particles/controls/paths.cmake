# The trail emitter, the field particle system and the single-object path: records, emission,
# the field's layout, the walk along the path, and each drawn through the real layer.
vx_test(particles_controls_paths_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/paths_test.cpp
  MODULES vx_particles_controls vx_player_layer)
vx_use_common_res(particles_controls_paths_tests)

# Scenes with the field and the single-object path played by the saver application, headless,
# and by the program under Xvfb.
vx_test(particles_paths_app_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/paths_app_test.cpp
  MODULES vx_particles_controls vx_test_support)
vx_use_common_res(particles_paths_app_tests)
vx_x11_program_test(particles_paths_program_x11_tests paths_program_x11_test.cpp)
