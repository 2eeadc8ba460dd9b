# The line controls: records, ribbon nodes against the wave, the quad writer, the shooting
# lines' tails, and the ribbons drawn through the real layer.
vx_test(particles_controls_lines_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/waving_line_test.cpp ${CMAKE_CURRENT_LIST_DIR}/line_ctrl_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/shooting_line_test.cpp
  MODULES vx_particles_controls vx_player_layer
  LIBS PkgConfig::VX_D3DX9_ZLIB)
vx_use_common_res(particles_controls_lines_tests)

# Scenes with each line control played by the saver application, headless, and by the program
# under Xvfb.
vx_test(particles_controls_line_app_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/line_app_test.cpp
  MODULES vx_particles_controls vx_test_support)
vx_use_common_res(particles_controls_line_app_tests)
vx_x11_program_test(particles_controls_line_program_x11_tests ${CMAKE_CURRENT_LIST_DIR}/line_program_x11_test.cpp)
